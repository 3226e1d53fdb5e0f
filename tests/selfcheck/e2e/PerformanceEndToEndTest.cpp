// The performance run and the start-up check of the kelwick program itself,
// on a display of the test's own (Xvfb with openbox) inside a private D-Bus
// session, with a profile bound to the fake backend.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

class Performance : public kwtest::KelwickEndToEnd {
 protected:
  // The harness's folder: in the temporary folder the program is told of,
  // holding the profile and the report side by side.
  fs::path temporary = fs::canonical(folder.path());
  fs::path fixture = temporary / "brannock-normal-shell-performance-e2e";
  fs::path report = fixture / "report.json";

  // The demo's chat, cut to one session of exactly the messages the run
  // waits for.
  fs::path scenario() const {
    kw::JSONValue demo = kw::parseJSON(kw::testing::readFile(KW_DEMO_SCENARIO));
    kw::JSONValue::Object& timeline = *(*demo.mutableObject())["chatTimeline"].mutableObject();
    timeline["count"] = kw::JSONValue(30);
    // Its tool events lie beyond the 30th message.
    timeline.erase("toolEvents");
    timeline["sessions"] = kw::JSONValue::array({kw::JSONValue::object({{"id", "sess_demo_1"}, {"from", 0}})});
    const fs::path file = folder.path() / "performance-scenario.json";
    kw::testing::writeFile(file, kw::writeJSON(demo));
    return file;
  }

  // Runs the program to its end; its status, with its output in `lines`.
  int perform(std::vector<std::string>& lines, const std::vector<std::string>& variables = {}) {
    std::vector<std::string> values{"TMPDIR=" + temporary.string()};
    values.insert(values.end(), variables.begin(), variables.end());
    auto run = start({"--normal-performance-smoke", "--performance-report", report.string()}, KW_RUNTIME_DIR, values);
    const int status = run->wait(240000).value_or(-1);
    lines = drain(*run);
    return status;
  }
};

TEST_F(Performance, TheRunMeasuresTheRealWorkbenchToTheEnd) {
  profile = fixture / "profile";
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, scenario().string(), "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  std::vector<std::string> lines;
  ASSERT_EQ(perform(lines), 0) << testing::PrintToString(lines);
  const kw::JSONValue found = kw::parseJSON(kw::testing::readFile(report));
  ASSERT_EQ(found.text("phase", ""), "complete") << kw::testing::readFile(report) << testing::PrintToString(lines);
  EXPECT_EQ(found.object()->size(), 14u);
  for (const char* name : {"todo", "brannock", "settings"}) {
    EXPECT_EQ(found["retainedNavigationMs"]->list(name).size(), 30u) << name;
  }
  EXPECT_EQ(found["coldNavigationMs"]->object()->size(), 2u);
  EXPECT_EQ(found["actualContent"]->list("brannockMessages").size(), 30u);
  const kw::JSONValue& metrics = *found["metrics"];
  EXPECT_GT(metrics.number("sampleCount", 0), 1);
  bool own = false;
  for (const kw::JSONValue& process : metrics.list("processes")) own = own || process.number("pid", 0) > 0;
  EXPECT_TRUE(own);
  EXPECT_TRUE(fs::exists(fixture / "report.json.ready"));
  // With KELWICK_PERFORMANCE_REPORT=FILE the report is kept for a person.
  if (const char* keep = std::getenv("KELWICK_PERFORMANCE_REPORT"); keep != nullptr && *keep != '\0') {
    fs::copy_file(report, keep, fs::copy_options::overwrite_existing);
  }
}

TEST_F(Performance, ALinkOnTheWayToTheFixtureStopsTheStart) {
  fs::create_directories(folder.path() / "real");
  fs::create_directory_symlink(folder.path() / "real", fixture);
  profile = fixture / "profile";
  auto run = start({"--normal-performance-smoke", "--performance-report", report.string()}, KW_RUNTIME_DIR,
                   {"TMPDIR=" + temporary.string()});
  // The line comes before the alert, which nobody here answers.
  std::vector<std::string> lines;
  bool said = false;
  while (!said) {
    const auto line = run->line(30000);
    if (!line) break;
    lines.push_back(*line);
    said = *line == "normal-performance-startup-error: Unowned normal performance fixture";
  }
  ::kill(run->pid(), SIGKILL);
  run->wait(10000);
  EXPECT_TRUE(said) << testing::PrintToString(lines);
  EXPECT_FALSE(fs::exists(folder.path() / "real" / "report.json"));
}

TEST_F(Performance, TheStartupCheckRefusesThisBuildsOwnIdentity) {
  profile = folder.path() / "home" / ".local" / "share" / "Kelwick Client" / "brannock-native-app-smoke-e2e";
  auto run = start({"--mas-startup-smoke"});
  const int status = run->wait(60000).value_or(-1);
  const auto lines = drain(*run);
  EXPECT_EQ(status, 1);
  bool said = false;
  for (const std::string& line : lines) {
    said = said || line == "native-composition-error: official_presentation_unavailable";
  }
  EXPECT_TRUE(said) << testing::PrintToString(lines);
  const auto logged = kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.composition.failed", 5000);
  EXPECT_TRUE(logged.has_value());
}

}  // namespace
