// The workbench window in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session: what the window shows is read
// from the program's UI probe file, and the pointer and the keys come from
// xdotool.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class WorkbenchEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
  }

  // An item of the probe's file by objectName, once the file lists it with
  // `ready` holding.
  std::optional<kw::JSONValue> probed(const std::string& name,
                                      const std::function<bool(const kw::JSONValue&)>& ready = {}) {
    std::optional<kw::JSONValue> found;
    kwtest::waitForFileChange(
        probe,
        [&] {
          const std::string text = kw::testing::readFile(probe);
          if (text.empty()) return false;
          kw::JSONValue document;
          try {
            document = kw::parseJSON(text);
          } catch (...) {
            return false;
          }
          const kw::JSONValue* items = document.find("items");
          if (items == nullptr || !items->isArray()) return false;
          for (const kw::JSONValue& item : *items->array()) {
            if (item.text("objectName", "") == name && (!ready || ready(item))) {
              found = item;
              return true;
            }
          }
          return false;
        },
        30000);
    return found;
  }
  static std::pair<int, int> centre(const kw::JSONValue& item) {
    return {static_cast<int>(item.number("x", 0) + item.number("width", 0) / 2),
            static_cast<int>(item.number("y", 0) + item.number("height", 0) / 2)};
  }
  bool click(const kw::JSONValue& item) {
    const auto [x, y] = centre(item);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // Whether a window of that title is on the display.
  bool windowTitled(const std::string& pattern) {
    auto search = run({"xdotool", "search", "--onlyvisible", "--name", pattern});
    bool any = false;
    while (search->line(5000)) any = true;
    search->wait(5000);
    return any;
  }
  bool eventually(const std::function<bool()>& ready, int timeoutMs = 20000) {
    return server.x().waitOnDesktop(ready, timeoutMs);
  }

  std::filesystem::path probe = folder.path() / "ui-probe.json";
};

TEST_F(WorkbenchEndToEnd, ABoundProfileShowsTheShellWhoseTopBarDrivesTheWindow) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  auto program = launch();
  ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value());
  // A second launch hands over: the first shows its workbench.
  auto second = start({});
  ASSERT_EQ(second->wait(20000), 0);
  // The scenario's onboarding is not complete: the window opens on it, and
  // closing it shows the shell.
  const auto closeOnboarding = probed("native-onboarding-close");
  ASSERT_TRUE(closeOnboarding.has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(click(*closeOnboarding));
  ASSERT_TRUE(probed("native-workbench-tabs").has_value())
      << "the shell did not show: " << kw::testing::readFile(probe);
  const auto gear = probed("native-settings-gear");
  ASSERT_TRUE(gear.has_value());
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(eventually([&] { return (window = normalWindowOf(program->pid())).has_value(); }));

  // The chat placeholder keeps what was typed across a visit to the home tab.
  const auto chatTab = probed("native-tab-brannock");
  ASSERT_TRUE(chatTab.has_value());
  ASSERT_TRUE(click(*chatTab));
  const auto composer = probed("native-chat-composer");
  ASSERT_TRUE(composer.has_value()) << "the chat page did not show";
  ASSERT_TRUE(click(*composer));
  ASSERT_TRUE(xdotool({"type", "kept across tabs"}));
  ASSERT_TRUE(probed("native-chat-composer",
                     [](const kw::JSONValue& item) { return item.text("text", "") == "kept across tabs"; }));
  const auto homeTab = probed("native-tab-todo");
  ASSERT_TRUE(homeTab.has_value());
  ASSERT_TRUE(click(*homeTab));
  ASSERT_TRUE(probed("native-home-placeholder").has_value());
  ASSERT_TRUE(click(*chatTab));
  EXPECT_TRUE(probed("native-chat-composer",
                     [](const kw::JSONValue& item) { return item.text("text", "") == "kept across tabs"; }))
      << "the chat page lost its text";

  // The gear and the recap button open their windows.
  ASSERT_TRUE(click(*gear));
  EXPECT_TRUE(eventually([&] { return windowTitled("^(设置|Settings|設定)$"); })) << "no settings window";
  const auto recap = probed("native-open-review");
  ASSERT_TRUE(recap.has_value());
  ASSERT_TRUE(click(*recap));
  EXPECT_TRUE(eventually([&] { return windowTitled("^(回顾|Review|Recap|振り返り)$"); })) << "no review window";

  // The top band moves the window.
  const auto band = probed("native-workbench-top-band");
  ASSERT_TRUE(band.has_value());
  const kw::XDisplay::Geometry before = server.x().geometry(*window);
  const int x = static_cast<int>(band->number("x", 0)) + 16;
  const int y = centre(*band).second;
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
  for (int step = 1; step <= 5; ++step) {
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x - 12 * step), std::to_string(y + 12 * step)}));
  }
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  EXPECT_TRUE(eventually([&] {
    const kw::XDisplay::Geometry now = server.x().geometry(*window);
    return now.x < before.x - 30 && now.y > before.y + 30;
  })) << "the window did not follow the drag";
}

TEST_F(WorkbenchEndToEnd, AnUnboundProfileShowsTheFirstRunPage) {
  auto program = launch();
  ASSERT_TRUE(probed("native-workbench-root").has_value()) << "the workbench did not show";
  EXPECT_TRUE(probed("native-first-run-meeting").has_value());
  EXPECT_EQ(kw::testing::readFile(probe).find("native-workbench-tabs"), std::string::npos)
      << "an unbound profile has no shell";
}

}  // namespace
