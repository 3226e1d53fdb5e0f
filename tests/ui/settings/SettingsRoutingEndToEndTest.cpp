// The routes sheet, memory clearing and the organizing interval in the
// kelwick program itself, against the fake backend's demo scenario, on a
// display of the test's own inside a private D-Bus session. The interface
// is Chinese (the demo's language follows the system's).
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeActivityPlane.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class SettingsRoutingEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string(), "LANGUAGE=zh_CN", "LANG=zh_CN.UTF-8"});
  }
  bool clickWhenShown(const std::string& name, const std::function<bool(const kw::JSONValue&)>& ready = {}) {
    const auto item = probed(name, ready);
    return item && clickCentre(*item);
  }
  static bool enabled(const kw::JSONValue& item) { return item.flag("enabled", false); }
  // Turns the wheel over the routes sheet until the named item shows above
  // its Close button, then clicks it.
  bool clickInSheet(const std::string& name) {
    const auto sheet = probed("native-model-routing");
    if (!sheet) return false;
    const double bottom = sheet->number("y", 0) + sheet->number("height", 0);
    const std::string x = std::to_string(static_cast<int>(sheet->number("x", 0) + 20));
    const std::string y = std::to_string(static_cast<int>(sheet->number("y", 0) + sheet->number("height", 0) / 2));
    for (int turn = 0; turn < 20; ++turn) {
      const auto item = probed(
          name, [&](const kw::JSONValue& found) { return found.number("y", 0) + found.number("height", 0) <= bottom; },
          turn == 0 ? 3000 : 1500);
      if (item) return enabled(*item) && clickCentre(*item);
      // No --sync: once the pointer is there it would wait for a move that
      // never comes.
      if (!xdotool({"mousemove", x, y, "click", "5"})) return false;
    }
    return false;
  }
  std::size_t sent(kwtest::BoundProfile& bound, const std::string& route) {
    std::size_t count = 0;
    for (const auto& request : bound.backend().requests()) {
      if (request.route == route && request.method == "POST") ++count;
    }
    return count;
  }
  bool eventually(const std::function<bool()>& ready, int timeoutMs = 20000) {
    return server.x().waitOnDesktop(ready, timeoutMs);
  }
};

TEST_F(SettingsRoutingEndToEnd, ARouteIsSavedMemoryClearedAndTheIntervalKeptOnThisDevice) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  auto program = launch();
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);

  // The account pane's link opens the routes sheet.
  ASSERT_TRUE(clickWhenShown("native-settings-pane-aiAccount")) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickWhenShown("native-settings-routes-link")) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-model-routing").has_value());
  ASSERT_TRUE(clickWhenShown("native-model-route-sessionSummary-header"));
  ASSERT_TRUE(clickWhenShown("native-model-route-sessionSummary-enabled", enabled)) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickInSheet("native-model-route-sessionSummary-model"));
  ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(xdotool({"type", "gpt-4.1"}));
  const std::size_t before = sent(bound, "v1/model/configuration");
  ASSERT_TRUE(clickInSheet("native-model-route-sessionSummary-save")) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-model-route-sessionSummary-summary", [](const kw::JSONValue& item) {
                return item.text("text", "") == "openai / gpt-4.1 · 单独设置";
              }).has_value())
      << kw::testing::readFile(probe);
  EXPECT_EQ(sent(bound, "v1/model/configuration"), before + 1);
  std::vector<kw::JSONValue> routing;
  bound.backend().withActivity([&](kw::fake::FakeActivityPlane& plane) {
    if (const kw::JSONValue* routes = plane.modelConfiguration.find("modelRouting")) routing.push_back(*routes);
  });
  ASSERT_EQ(routing.size(), 1u);
  EXPECT_EQ(*routing[0].find("sessionSummary"), kw::parseJSON(R"({"enabled": true, "provider": "openai",
      "model": "gpt-4.1", "baseURL": "https://api.openai.com/v1"})"));
  EXPECT_EQ(routing[0].find("chat")->text("model", ""), "deepseek-chat") << "another task's route changed";
  ASSERT_TRUE(clickWhenShown("native-settings-sheet-close", enabled));

  // The records pane: "每 30 分钟" is kept on this device.
  // The organizing interval is offered while recording is on.
  ASSERT_TRUE(clickWhenShown("native-settings-pane-recordsPrivacy")) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickInForm("native-settings-switch-debug.activitySamplingEnabled")) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-organizing-interval-30", enabled).has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickInForm("native-organizing-interval-30"));
  const std::filesystem::path preferences = profile / "native-client" / "preferences.json";
  EXPECT_TRUE(kwtest::waitForFileChange(
      preferences,
      [&] {
        const auto stored = kw::tryParseJSON(kw::testing::readFile(preferences));
        const kw::JSONValue* debug = stored ? stored->find("debug") : nullptr;
        return debug && debug->number("activityAutoOrganizeIntervalMinutes", 0) == 30;
      },
      20000))
      << kw::testing::readFile(preferences);

  // "清空她记得的事…", then "清空": one clear, and the workbench shows the
  // chat.
  ASSERT_TRUE(probed("native-memory-clear", enabled).has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickInForm("native-memory-clear")) << kw::testing::readFile(probe);
  // Under load the dialog may still be opening when the first press lands:
  // press until it has gone.
  const auto dialogGone = [](const std::vector<kw::JSONValue>& items) {
    return std::none_of(items.begin(), items.end(), [](const kw::JSONValue& item) {
      return item.text("objectName", "") == "native-memory-dialog";
    });
  };
  bool confirmed = false;
  for (int press = 0; press < 3 && !confirmed; ++press) {
    ASSERT_TRUE(clickWhenShown("native-memory-confirm", enabled)) << kw::testing::readFile(probe);
    confirmed = probeShows(dialogGone, 5000).has_value();
  }
  EXPECT_TRUE(confirmed) << kw::testing::readFile(probe);
  EXPECT_TRUE(eventually([&] { return sent(bound, "v1/memory/clear") == 1; }));
  EXPECT_TRUE(probed("native-chat-composer").has_value()) << kw::testing::readFile(probe);
  EXPECT_FALSE(probed("native-memory-failure", {}, 1000).has_value());
}

}  // namespace
