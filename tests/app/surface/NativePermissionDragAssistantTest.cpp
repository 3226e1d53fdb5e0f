#include "app/surface/NativePermissionDragAssistant.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/fake/FakePermissions.h"
#include "platform/fake/FakeWindowSource.h"
#include "support/async/ManualExecutor.h"
#include "tests/support/log/RuntimeLogFixture.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using Screen = NativePermissionDragAssistant::Screen;

constexpr std::int32_t ownPID = 100;
constexpr std::int32_t otherPID = 200;
constexpr std::int32_t settingsPID = 300;

struct FakePanel final : NativePermissionDragPanel {
  NativeRect currentFrame;
  bool visible = false;
  int frameChanges = 0;
  NativeRect frame() const override { return currentFrame; }
  void setFrame(const NativeRect& frame) override {
    currentFrame = frame;
    ++frameChanges;
  }
  bool isVisible() const override { return visible; }
  void orderFront() override { visible = true; }
  void orderOut() override { visible = false; }
};

// The assistant over fakes in virtual time: one 1440 × 900 screen whose
// visible frame leaves 25 points for a panel at the bottom, the settings
// application running with the pid 300, and a log to read back.
class DragAssistantFixture : public kw::testing::RuntimeLogFixture {
 protected:
  DragAssistantFixture() {
    windows.frontmost = settingsPID;
    assistant = std::make_unique<NativePermissionDragAssistant>(
        NativePermissionDragAssistant::Inputs{permissions, windows, "org.gnome.Settings.desktop",
                                              [this](const std::string& desktopId) -> std::optional<std::int32_t> {
                                                if (desktopId != "org.gnome.Settings.desktop" || !settingsRunning)
                                                  return std::nullopt;
                                                return settingsPID;
                                              },
                                              ownPID, [this] { return screens; },
                                              [this](NativePermissionDragAssistant&) {
                                                ++panelsMade;
                                                auto made = std::make_unique<FakePanel>();
                                                panel = made.get();
                                                return made;
                                              },
                                              mainExecutor});
  }

  // A settings window in root coordinates (top left origin).
  void settingsWindow(double x, double y, double width, double height) {
    windows.windowList = {{settingsPID, 0, std::nullopt, {x, y, width, height}}};
  }
  void tick() { mainExecutor.advance(250ms); }
  // The dismiss reasons logged so far, in order.
  std::vector<std::string> dismissals() {
    std::vector<std::string> reasons;
    for (const kw::JSONValue& record : records()) {
      if (*record.find("event")->string() == "permission.drag_assistant.dismissed") {
        reasons.push_back(*record.find("kind")->string() + ":" + *record.find("reason")->string());
      }
    }
    return reasons;
  }

  kw::ManualExecutor mainExecutor;
  kw::platform::FakePermissions permissions;
  kw::platform::FakeWindowSource windows;
  bool settingsRunning = true;
  std::vector<Screen> screens = {{{0, 0, 1440, 900}, {0, 25, 1440, 850}}};
  std::shared_ptr<kw::NativeRuntimeLog> log = makeLog();
  int panelsMade = 0;
  FakePanel* panel = nullptr;
  std::unique_ptr<NativePermissionDragAssistant> assistant;
};

TEST_F(DragAssistantFixture, OtherKindsAndGrantedPermissionsAreIgnored) {
  assistant->show("microphone", log);
  permissions.grantedKinds = {"screen"};
  assistant->show("screen", log);
  EXPECT_FALSE(assistant->kind());
  EXPECT_EQ(panelsMade, 0);
  EXPECT_TRUE(records().empty());
}

TEST_F(DragAssistantFixture, PanelHangsBelowTheSettingsWindow) {
  struct Case {
    const char* name;
    kw::platform::ScreenRect window;
    std::optional<NativeRect> panel;
  };
  const Case cases[] = {
      {"680 wide: 450", {100, 100, 680, 600}, NativeRect{215, 136, 450, 92}},
      {"220 wide: 200, bottom at 300", {500, 200, 220, 400}, NativeRect{510, 236, 200, 92}},
      {"a half rounds away from zero", {100, 100, 681, 600}, NativeRect{216, 136, 450, 92}},
      {"90 × 90 is no settings window", {500, 200, 90, 90}, std::nullopt},
      {"101 × 101 is one", {500, 200, 101, 101}, NativeRect{451, 535, 200, 92}},
      {"left edge", {-300, 100, 680, 600}, NativeRect{0, 136, 450, 92}},
      {"right edge", {1300, 100, 680, 600}, NativeRect{990, 136, 450, 92}},
      {"above the bottom panel", {100, 290, 680, 600}, NativeRect{215, 25, 450, 92}},
  };
  assistant->show("screen", log);
  for (const Case& c : cases) {
    settingsWindow(c.window.x, c.window.y, c.window.width, c.window.height);
    tick();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->visible, c.panel.has_value()) << c.name;
    if (c.panel) {
      EXPECT_EQ(panel->currentFrame, *c.panel) << c.name;
    }
  }
  ASSERT_EQ(assistant->kind(), "screen") << "seen before the small window; 1 miss is no close";

  // An unchanged frame is not set again.
  const int changes = panel->frameChanges;
  tick();
  EXPECT_EQ(panel->frameChanges, changes);

  // The largest of the program's normal windows counts; others are not its.
  windows.windowList = {{settingsPID, 0, std::nullopt, {0, 0, 300, 300}},
                        {settingsPID, 3, std::nullopt, {0, 0, 1000, 800}},
                        {otherPID, 0, std::nullopt, {0, 0, 1200, 800}},
                        {settingsPID, 0, std::nullopt, {100, 100, 680, 600}}};
  tick();
  EXPECT_EQ(panel->currentFrame, (NativeRect{215, 136, 450, 92}));
}

TEST_F(DragAssistantFixture, ScreenWithTheLargestShareLimitsThePanel) {
  screens = {{{0, 0, 1440, 900}, {0, 25, 1440, 850}}, {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}}};
  assistant->show("accessibility", log);
  settingsWindow(3200, 100, 680, 600);
  tick();
  EXPECT_EQ(panel->currentFrame, (NativeRect{2910, 136, 450, 92}));

  screens.clear();
  tick();
  EXPECT_FALSE(panel->visible) << "no screen";
  EXPECT_EQ(assistant->kind(), "accessibility");
}

TEST_F(DragAssistantFixture, HidesWithoutMissedPollsWhileAnotherProgramIsInFront) {
  assistant->show("screen", log);
  settingsWindow(100, 100, 680, 600);
  tick();
  EXPECT_TRUE(panel->visible);

  windows.frontmost = otherPID;
  for (int i = 0; i < 40; ++i) tick();
  EXPECT_FALSE(panel->visible);
  EXPECT_EQ(assistant->missingPolls(), 0);
  EXPECT_EQ(assistant->kind(), "screen") << "ten seconds behind another program";

  windows.frontmost = ownPID;
  tick();
  EXPECT_TRUE(panel->visible) << "this program in front";
  windows.frontmost = std::nullopt;
  tick();
  EXPECT_FALSE(panel->visible) << "nothing in front";
  windows.frontmost = settingsPID;
  tick();
  EXPECT_TRUE(panel->visible);
}

TEST_F(DragAssistantFixture, EveryWayAShowEnds) {
  settingsWindow(100, 100, 680, 600);

  // Granted while showing.
  assistant->show("screen", log);
  tick();
  permissions.grantedKinds = {"screen"};
  tick();
  EXPECT_FALSE(assistant->kind());
  EXPECT_FALSE(panel->visible);
  permissions.grantedKinds.clear();

  // Closed by the user.
  assistant->show("screen", log);
  assistant->closeClicked();

  // Shown again while showing: the same kind, then the other.
  assistant->show("screen", log);
  assistant->show("screen", log);
  assistant->show("accessibility", log);

  // The settings application quits after it was seen: 8 ticks later.
  tick();
  settingsRunning = false;
  for (int i = 0; i < 7; ++i) tick();
  EXPECT_EQ(assistant->missingPolls(), 7);
  EXPECT_EQ(assistant->kind(), "accessibility");
  tick();
  EXPECT_FALSE(assistant->kind());

  // Never found: dismissed at the first tick more than 10 seconds on.
  assistant->show("screen", log);
  mainExecutor.advance(10s);
  EXPECT_EQ(assistant->kind(), "screen") << "10 seconds is not more than 10";
  tick();
  EXPECT_FALSE(assistant->kind());

  // A dismissed assistant ticks no more.
  const std::size_t logged = records().size();
  mainExecutor.advance(60s);
  assistant->dismiss("closed");
  EXPECT_EQ(records().size(), logged);

  EXPECT_EQ(dismissals(),
            (std::vector<std::string>{"screen:granted", "screen:closed", "screen:reopened", "screen:replaced",
                                      "accessibility:settings_closed", "screen:settings_not_found"}));
  EXPECT_EQ(panelsMade, 1) << "one panel, reused";
  const std::vector<kw::JSONValue> all = records();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(*all.front().find("event")->string(), "permission.drag_assistant.shown");
  EXPECT_EQ(*all.front().find("kind")->string(), "screen");
}

TEST_F(DragAssistantFixture, ShowWithoutALogLogsNothing) {
  assistant->show("screen", nullptr);
  assistant->closeClicked();
  EXPECT_TRUE(records().empty());
}

}  // namespace

}  // namespace kw
