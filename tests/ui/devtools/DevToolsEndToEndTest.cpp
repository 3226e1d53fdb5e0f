// The developer tools in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session, bound to the fake backend:
// what the window shows is read from the program's UI probe file and the
// pointer comes from xdotool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class DevToolsEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
  }
  bool eventually(const std::function<bool()>& ready, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
  }
  // The events of the log viewer's records of one section, top to bottom,
  // once `ready` accepts them.
  std::optional<std::vector<std::string>> shownEvents(const std::string& section,
                                                      const std::function<bool(const std::vector<std::string>&)>& ready) {
    std::vector<std::string> events;
    const auto shown = probeShows([&](const std::vector<kw::JSONValue>& items) {
      std::vector<std::pair<double, std::string>> found;
      const std::string prefix = "native-logs-event-" + section + "-";
      for (const auto& item : items) {
        if (item.text("objectName", "").starts_with(prefix)) found.emplace_back(item.number("y", 0), item.text("text", ""));
      }
      std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      events.clear();
      for (const auto& [y, event] : found) events.push_back(event);
      return ready(events);
    });
    if (!shown) return std::nullopt;
    return events;
  }
  // Writes into the focused text field: all of it replaced by `text`.
  bool typeInto(const kw::JSONValue& field, const std::string& text) {
    return clickCentre(field) && xdotool({"key", "ctrl+a"}) && xdotool({"type", "--delay", "20", text});
  }
};

// One record of the program's own runtime log, as it writes them: the
// client's side of the demo's chat turn "op-demo-7f3a".
void seedClientLog(const std::filesystem::path& profile) {
  const std::filesystem::path logs = profile / "logs";
  std::filesystem::create_directories(logs);
  ::chmod(logs.c_str(), 0700);
  std::ofstream log(logs / "debug.log", std::ios::app);
  log << R"({"time":"2026-03-01T09:30:11.904Z","level":30,"levelLabel":"info","event":"chat.turn_sent",)"
         R"("runtimeId":"RUN-client","operationId":"op-demo-7f3a","source":"client"})"
      << "\n";
  log.close();
  ::chmod((logs / "debug.log").c_str(), 0600);
}

TEST_F(DevToolsEndToEnd, FiveTapsUnlockTheDeveloperToolsWhoseRuntimeCardShowsTheBackend) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  auto program = launch();
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  const auto about = probed("native-settings-pane-about");
  ASSERT_TRUE(about.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*about));
  const auto build = probed("native-about-build");
  ASSERT_TRUE(build.has_value()) << kw::testing::readFile(probe);
  // Apart enough that no two make a double click.
  ASSERT_TRUE(clickCentre(*build));
  ASSERT_TRUE(xdotool({"click", "--repeat", "4", "--delay", "600", "1"}));
  const auto tools = probed("native-settings-developer-tools");
  ASSERT_TRUE(tools.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*tools));

  // The runtime card: the fake backend's address and its capabilities.
  const std::string endpoint = bound.backend().endpoint();
  const auto backendLine = probed("native-developer-runtime-line-7", [&](const kw::JSONValue& item) {
    return item.text("text", "").find(endpoint.substr(0, endpoint.find_last_not_of('/') + 1)) != std::string::npos;
  });
  EXPECT_TRUE(backendLine.has_value()) << endpoint << "\n" << kw::testing::readFile(probe);
  // The demo account's session offers the second memory among others,
  // listed in order.
  const auto capabilities = probed("native-developer-runtime-line-8", [](const kw::JSONValue& item) {
    const std::string text = item.text("text", "");
    const std::size_t offers = text.find("capability-offers, ");
    const std::size_t feed = text.find("character.feed, ");
    const std::size_t memory = text.find("memory.v2");
    return offers != std::string::npos && feed != std::string::npos && memory != std::string::npos &&
           offers < feed && feed < memory;
  });
  EXPECT_TRUE(capabilities.has_value()) << kw::testing::readFile(probe);
}

TEST_F(DevToolsEndToEnd, TheLogViewerFollowsARelatedIdAcrossBothSourcesAndExportsThroughTheSaveDialog) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  seedClientLog(profile);
  auto program = launch();
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  const auto general = probed("native-settings-pane-general");
  ASSERT_TRUE(general.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*general));
  ASSERT_TRUE(clickInForm("native-settings-logs-open")) << kw::testing::readFile(probe);
  const auto field = probed("native-logs-correlation", [](const kw::JSONValue& item) { return item.flag("enabled", false); });
  ASSERT_TRUE(field.has_value()) << kw::testing::readFile(probe);

  // The backend's record of the turn's request: one, in the service section.
  ASSERT_TRUE(typeInto(*field, "5b0d1c2e-8a47-4f3e-9c1d-2a6b7e8f9a01"));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  const auto requested = shownEvents("service", [](const std::vector<std::string>& events) {
    return events == std::vector<std::string>{"chat.turn_received"};
  });
  ASSERT_TRUE(requested.has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-logs-client-empty").has_value()) << kw::testing::readFile(probe);

  // Its related id is the turn's operation: the records of both sources
  // that carry it, newest first, and no other.
  const auto related = reachInForm(
      "native-logs-related-op-demo-7f3a", [](const kw::JSONValue& item) { return item.flag("enabled", false); },
      "native-runtime-logs");
  ASSERT_TRUE(related.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickCentre(*related));
  const auto service = shownEvents("service", [](const std::vector<std::string>& events) {
    return events == std::vector<std::string>{"chat.turn_answered", "model.retry", "chat.turn_received"};
  });
  EXPECT_TRUE(service.has_value()) << kw::testing::readFile(probe);
  const auto client = shownEvents("client", [](const std::vector<std::string>& events) {
    return events == std::vector<std::string>{"chat.turn_sent"};
  });
  EXPECT_TRUE(client.has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-logs-correlation", [](const kw::JSONValue& item) {
                return item.text("text", "") == "op-demo-7f3a";
              }).has_value());

  // Export asks where through the save dialog and writes the document on
  // screen there.
  kw::testing::TemporaryFolder destination;
  const std::filesystem::path chosen = destination.path() / "turn.json";
  const auto exportButton = probed("native-logs-export", [](const kw::JSONValue& item) { return item.flag("enabled", false); });
  ASSERT_TRUE(exportButton.has_value()) << kw::testing::readFile(probe);
  std::optional<std::uint32_t> dialog;
  for (int press = 0; press < 3 && !dialog; ++press) {
    ASSERT_TRUE(clickCentre(*exportButton));
    eventually([&] {
      auto search = run({"xdotool", "search", "--onlyvisible", "--name", "^(Save As|另存为|名前を付けて保存)$"});
      while (auto line = search->line(2000)) dialog = static_cast<std::uint32_t>(std::stoul(*line));
      search->wait(5000);
      return dialog.has_value();
    }, 10000);
  }
  ASSERT_TRUE(dialog.has_value()) << "no save dialog";
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(*dialog)}));
  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", chosen.string()}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  std::optional<kw::JSONValue> written;
  EXPECT_TRUE(eventually([&] {
    written = kw::tryParseJSON(kw::testing::readFile(chosen));
    return written.has_value();
  })) << "nothing written to " << chosen;
  if (written) {
    EXPECT_EQ(written->text("correlationId", ""), "op-demo-7f3a");
    const kw::JSONValue* backend = written->find("backend");
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->list("entries").size(), 3u);
  }
  EXPECT_TRUE(probed("native-logs-message", [](const kw::JSONValue& item) {
                const std::string text = item.text("text", "");
                return text == "日志已导出。" || text == "Logs exported.";
              }).has_value())
      << kw::testing::readFile(probe);
}

}  // namespace
