#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "selfcheck/NativeMasStartupSmoke.h"
#include "selfcheck/NativeSmokeReport.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Key = NativeStartupSmokeHost::Key;

// Windows by number, each holding the identifiers and labels the test puts
// in it; a press runs `onPress`.
class StartupHost final : public NativeStartupSmokeHost {
 public:
  std::optional<std::string> identifier = smoke::candidateIdentifier;
  std::vector<int> shown;
  std::map<int, std::set<std::string>> identifiers, labels;
  std::function<bool()> onPress = [] { return true; };
  std::optional<std::string> snapshotFailure;
  std::vector<std::pair<int, fs::path>> snapshots;
  std::vector<std::string> accessibility;
  int terminations = 0;
  int walks = 0;

  std::optional<std::string> bundleIdentifier() const override { return identifier; }
  void enableAccessibility() override { accessibility.push_back("on"); }
  void restoreAccessibility() override { accessibility.push_back("restored"); }
  std::vector<Window> shownWindows() override {
    ++walks;
    std::vector<Window> windows;
    for (const int& number : shown) windows.push_back(&number);
    return windows;
  }
  bool contains(Window window, Key key, const std::string& value) override {
    auto& table = key == Key::identifier ? identifiers : labels;
    return table[number(window)].count(value) != 0;
  }
  std::optional<std::string> snapshot(Window window, const fs::path& file) override {
    if (snapshotFailure) return snapshotFailure;
    snapshots.emplace_back(number(window), file);
    return std::nullopt;
  }
  bool press(Window, const std::string& pressed) override {
    EXPECT_EQ(pressed, "native-first-run-meeting-start");
    return onPress();
  }
  void terminate() override { ++terminations; }

 private:
  static int number(Window window) { return *static_cast<const int*>(window); }
};

// Public: the failure table's arrangements reach in.
class StartupSmoke : public ::testing::Test {
 public:
  TemporaryFolder folder;
  ManualExecutor executor;
  StartupHost host;
  fs::path profile = folder.path() / "Kelwick Client" / "brannock-native-app-smoke-1";
  double took = 0;

  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }

  // Three windows, the first-run page in window 1; its press brings the
  // sign-in card into window `entryWindow` (none: never).
  void firstRun(std::optional<int> entryWindow, const std::string& label = "Email address") {
    host.shown = {0, 1, 2};
    host.identifiers[1] = {"native-first-run-meeting-start"};
    host.onPress = [this, entryWindow, label] {
      if (entryWindow) host.labels[*entryWindow] = {label};
      return true;
    };
  }

  JSONValue run() {
    const double start = executor.clock().uptimeSeconds();
    auto handle = spawn(executor, NativeMasStartupSmoke::run(host, profile));
    executor.runUntilIdle();
    for (auto waited = 0ms; !handle.isDone() && waited < 60s; waited += 50ms) executor.advance(50ms);
    EXPECT_TRUE(handle.isDone());
    took = executor.clock().uptimeSeconds() - start;
    EXPECT_EQ(host.terminations, 1);
    EXPECT_EQ(host.accessibility, (std::vector<std::string>{"on", "restored"}));
    return parseJSON(readFile(profile / "startup-smoke" / "startup.json"));
  }
};

TEST_F(StartupSmoke, BothScreensInOnePollArePhotographedAndReported) {
  NativeLocalization::setLanguage("en-US");
  firstRun(2);
  const JSONValue report = run();
  EXPECT_EQ(report, JSONValue::object({{"ok", true},
                                       {"scope", "startup-and-official-entry"},
                                       {"bundleIdentifier", "vantrel.kelwick.mas-candidate"},
                                       {"firstScreen", true},
                                       {"officialEntry", true}}));
  EXPECT_EQ(host.snapshots, (std::vector<std::pair<int, fs::path>>{
                                {1, profile / "startup-smoke" / "first-screen.png"},
                                {2, profile / "startup-smoke" / "official-entry.png"}}));
  EXPECT_EQ(host.walks, 1) << "the window after the pressed one is searched in the same poll";
  EXPECT_NEAR(took, 0.1, 1e-9);
  // Pretty-printed, keys sorted.
  EXPECT_EQ(readFile(profile / "startup-smoke" / "startup.json").substr(0, 18), "{\n  \"bundleIdentif");
}

TEST_F(StartupSmoke, TheEmailFieldIsFoundByTheLabelOfTheInterfaceLanguage) {
  NativeLocalization::setLanguage("ja-JP");
  firstRun(1, "メールアドレス");
  EXPECT_TRUE(run().flag("ok", false));
  // A press in the same window: the card is found there on the next poll.
  EXPECT_EQ(host.walks, 2);
}

struct Failure {
  friend void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }
  const char* name;
  std::function<void(StartupSmoke&)> arrange;
  const char* error;
  bool firstScreen;
  double took;
};

class StartupSmokeFailure : public StartupSmoke, public ::testing::WithParamInterface<Failure> {};

TEST_P(StartupSmokeFailure, IsReportedAndTheProgramQuits) {
  GetParam().arrange(*this);
  const JSONValue report = run();
  EXPECT_EQ(report.text("error", ""), GetParam().error);
  EXPECT_FALSE(report.flag("ok", true));
  EXPECT_FALSE(report.flag("officialEntry", true));
  EXPECT_EQ(report.flag("firstScreen", !GetParam().firstScreen), GetParam().firstScreen);
  EXPECT_NEAR(took, GetParam().took, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StartupSmokeFailure,
    ::testing::Values(
        Failure{"NoFirstScreen", [](StartupSmoke& test) { test.host.shown = {0}; }, "mas_smoke_ui_timeout", false, 30},
        Failure{"NoSignInCard", [](StartupSmoke& test) { test.firstRun(std::nullopt); }, "mas_smoke_ui_timeout", true,
                30},
        Failure{"RejectedPress",
                [](StartupSmoke& test) {
                  test.firstRun(2);
                  test.host.onPress = [] { return false; };
                },
                "mas_smoke_start_rejected", true, 0.1},
        Failure{"NoPicture",
                [](StartupSmoke& test) {
                  test.firstRun(2);
                  test.host.snapshotFailure = "mas_smoke_snapshot_failed";
                },
                "mas_smoke_snapshot_failed", false, 0.1}),
    [](const ::testing::TestParamInfo<Failure>& each) { return std::string(each.param.name); });

TEST(StartupSmokeInstall, OnlyAFreshCandidateProfileInTheOfficialAreaIsAccepted) {
  TemporaryFolder folder;
  const fs::path area = folder.path() / "Kelwick Client";
  const fs::path fresh = area / "brannock-native-app-smoke-1";
  const std::optional<std::string> candidate = smoke::candidateIdentifier;
  const std::vector<std::string> asked{"kelwick", "--mas-startup-smoke"};
  EXPECT_FALSE(NativeMasStartupSmoke::install({"kelwick"}, fresh, candidate, area));
  EXPECT_FALSE(NativeMasStartupSmoke::install({"kelwick", "--mas-startup-smoke=1"}, fresh, candidate, area));
  EXPECT_TRUE(NativeMasStartupSmoke::install(asked, fresh, candidate, area / "."));

  fs::create_directories(area / "brannock-native-app-smoke-2");
  struct Case {
    const char* name;
    fs::path profile;
    std::optional<std::string> identifier;
  };
  const std::vector<Case> refused = {
      {"another application", fresh, std::string("org.kelwick.Kelwick")},
      {"no application id", fresh, std::nullopt},
      {"outside the official area", folder.path() / "brannock-native-app-smoke-1", candidate},
      {"deeper inside the area", area / "nested" / "brannock-native-app-smoke-1", candidate},
      {"without the prefix", area / "profile", candidate},
      {"already there", area / "brannock-native-app-smoke-2", candidate},
  };
  for (const Case& each : refused) {
    try {
      NativeMasStartupSmoke::install(asked, each.profile, each.identifier, area);
      ADD_FAILURE() << each.name;
    } catch (const NativeError& error) {
      EXPECT_EQ(error.message(), "mas_smoke_requires_fresh_candidate_profile") << each.name;
    }
  }
}

}  // namespace
}  // namespace kw::testing
