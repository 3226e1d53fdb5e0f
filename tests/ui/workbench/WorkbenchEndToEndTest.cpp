// The workbench window in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session: what the window shows is read
// from the program's UI probe file, and the pointer and the keys come from
// xdotool.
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
#include "tests/fakebackend/FakeOnboarding.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

class WorkbenchEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string()});
  }


  static bool lists(const std::vector<kw::JSONValue>& items, const std::string& name) {
    return std::any_of(items.begin(), items.end(),
                       [&](const kw::JSONValue& item) { return item.text("objectName", "") == name; });
  }
  static std::pair<int, int> centre(const kw::JSONValue& item) {
    return {static_cast<int>(item.number("x", 0) + item.number("width", 0) / 2),
            static_cast<int>(item.number("y", 0) + item.number("height", 0) / 2)};
  }
  bool click(const kw::JSONValue& item) {
    const auto [x, y] = centre(item);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  bool eventually(const std::function<bool()>& ready, int timeoutMs = 20000) {
    return server.x().waitOnDesktop(ready, timeoutMs);
  }

  // The scenario's onboarding is not complete; these tests are about the
  // shell that follows it (the first run's own tests walk it).
  static void completeOnboarding(kwtest::BoundProfile& bound) {
    bound.backend().withOnboarding([](kw::fake::FakeOnboarding& onboarding) { onboarding.completedAt = 1772356502481; });
  }

};

TEST_F(WorkbenchEndToEnd, ABoundProfileShowsTheShellWhoseTopBarDrivesTheWindow) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  completeOnboarding(bound);
  auto program = launch();
  ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value());
  // A second launch hands over: the first shows its workbench.
  auto second = start({});
  ASSERT_EQ(second->wait(20000), 0);
  ASSERT_TRUE(probed("native-workbench-tabs").has_value())
      << "the shell did not show: " << kw::testing::readFile(probe);
  const auto gear = probed("native-settings-gear");
  ASSERT_TRUE(gear.has_value());
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(eventually([&] { return (window = normalWindowOf(program->pid())).has_value(); }));

  // The chat page keeps what was typed across a visit to the home tab.
  const auto chatTab = probed("native-tab-brannock");
  ASSERT_TRUE(chatTab.has_value());
  ASSERT_TRUE(click(*chatTab));
  const auto input = probed("native-chat-input");
  ASSERT_TRUE(input.has_value()) << "the chat page did not show";
  ASSERT_TRUE(click(*input));
  ASSERT_TRUE(xdotool({"type", "kept across tabs"}));
  ASSERT_TRUE(probed("native-chat-composer",
                     [](const kw::JSONValue& item) { return item.text("text", "") == "kept across tabs"; }));
  const auto homeTab = probed("native-tab-todo");
  ASSERT_TRUE(homeTab.has_value());
  ASSERT_TRUE(click(*homeTab));
  ASSERT_TRUE(probed("native-home").has_value());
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

  // The top band moves the window, once the two windows (the recap window
  // opens large and centred) are out of its way.
  for (const char* title : {"^(设置|Settings|設定)$", "^(回顾|Review|Recap|振り返り)$"}) {
    ASSERT_TRUE(xdotool({"search", "--name", title, "windowminimize"}));
  }
  const auto band = probed("native-workbench-top-band");
  ASSERT_TRUE(band.has_value());
  const kw::XDisplay::Geometry before = server.x().geometry(*window);
  const int x = static_cast<int>(band->number("x", 0)) + 16;
  const int y = centre(*band).second;
  const auto followed = [&] {
    const kw::XDisplay::Geometry now = server.x().geometry(*window);
    return now.x < before.x - 30 && now.y > before.y + 30;
  };
  // The window manager takes the pointer over only once the program has
  // asked it to, which on a busy machine can come after the last step: the
  // button stays down, and the pointer keeps moving, until the window has
  // followed; a press lost on the way is tried again.
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
    for (int step = 1; step <= 5; ++step) {
      ASSERT_TRUE(xdotool({"mousemove", std::to_string(x - 12 * step), std::to_string(y + 12 * step)}));
    }
    for (int nudge = 0; nudge < 20 && !(moved = followed()); ++nudge) {
      ASSERT_TRUE(xdotool({"sleep", "0.25", "mousemove", std::to_string(x - 60 - nudge % 2),
                           std::to_string(y + 60 + nudge % 2)}));
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
  }
  EXPECT_TRUE(moved || eventually(followed)) << "the window did not follow the drag";
}

// The demo's waiting check-in asks first: "听听" approves it at the
// backend, and the banner goes.
TEST_F(WorkbenchEndToEnd, ListeningToTheWaitingDeliveryApprovesItAndTheBannerGoes) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  auto program = launch();
  const auto listen = probed("native-attention-listen", nullptr, 60000);
  ASSERT_TRUE(listen.has_value()) << "no attention banner: " << kw::testing::readFile(probe);
  ASSERT_TRUE(click(*listen));

  const auto approved = [&] {
    for (const kw::fake::FakeRequest& request : bound.backend().requests()) {
      if (request.route != "v1/deliveries/ack") continue;
      const kw::JSONValue body = kw::parseJSON(request.body);
      if (body.text("outcome", "") == "approved") return true;
    }
    return false;
  };
  EXPECT_TRUE(eventually(approved)) << "the backend saw no approval";
  EXPECT_TRUE(probeShows([](const std::vector<kw::JSONValue>& items) {
    return lists(items, "native-workbench-tabs") && !lists(items, "native-attention-listen");
  })) << "the banner stayed: "
      << kw::testing::readFile(probe);
}

// The sentence for a network failure while a session is bound, in each
// language the window may run in.
bool isNetworkHint(const std::string& text) {
  for (const char* hint : {"暂时连不上 Brannock 的服务，先显示上次的内容。",
                           "Cannot reach Brannock’s service right now. Showing the previous content.",
                           "いま Brannock のサービスにつながりません。前回の内容を表示しています。"}) {
    if (text == hint) return true;
  }
  return false;
}

TEST_F(WorkbenchEndToEnd, ALostBackendShowsTheNetworkHintUntilTheUserDismissesIt) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  completeOnboarding(bound);
  auto program = launch();
  ASSERT_TRUE(probed("native-workbench-tabs").has_value())
      << "the shell did not show: " << kw::testing::readFile(probe);
  EXPECT_EQ(kw::testing::readFile(probe).find("native-startup-error"), std::string::npos)
      << "an error showed while the backend answered";

  // Refused connections from here on: the next periodic refresh fails with
  // a network code while the session stays bound.
  bound.backend().stop();
  const auto error = probed(
      "native-startup-error", [](const kw::JSONValue& item) { return !item.text("text", "").empty(); }, 90000);
  ASSERT_TRUE(error.has_value()) << "no error banner after the backend went away: " << kw::testing::readFile(probe);
  EXPECT_TRUE(isNetworkHint(error->text("text", "")))
      << "not the network hint: " << error->text("text", "") << "\nthe program's log:\n"
      << kw::testing::readFile(profile / "logs" / "debug.log");

  const auto dismiss = probed("native-dismiss-error");
  ASSERT_TRUE(dismiss.has_value());
  ASSERT_TRUE(click(*dismiss));
  EXPECT_TRUE(probeShows([](const std::vector<kw::JSONValue>& items) {
    return lists(items, "native-workbench-tabs") && !lists(items, "native-startup-error") &&
           !lists(items, "native-error-banner");
  })) << "the banner stayed: "
      << kw::testing::readFile(probe);
}

TEST_F(WorkbenchEndToEnd, AnUnboundProfileShowsTheFirstRunPage) {
  auto program = launch();
  ASSERT_TRUE(probed("native-workbench-root").has_value()) << "the workbench did not show";
  EXPECT_TRUE(probed("native-first-run-meeting").has_value());
  EXPECT_EQ(kw::testing::readFile(probe).find("native-workbench-tabs"), std::string::npos)
      << "an unbound profile has no shell";
}

}  // namespace
