#include "app/surface/NativePetContainerRules.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
namespace rules = NativePetContainerRules;
using Activity = rules::Activity;

TEST(PetContainerHover, ControlsLingerAndGiveWayToTheBubble) {
  struct Case {
    const char* name;
    Activity activity;
    bool inside;
    double now;
    double lastHover;
    bool shown;
  };
  const double never = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"never hovered", {}, false, 10, never, false},
      {"inside", {}, true, 10, 10, true},
      {"left 0.18 s ago", {}, false, 10.18, 10, true},
      {"left just over 0.18 s ago", {}, false, 10.1801, 10, false},
      {"bubble up, pointer inside", {.speechVisible = true}, true, 10, 10, false},
      {"bubble up while recording", {.recording = true, .speechVisible = true}, true, 10, 10, true},
      {"bubble up while transcribing", {.transcribing = true, .speechVisible = true}, false, 10, never, true},
      {"voice button held, far away", {.voicePressed = true}, false, 50, never, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::controlsShown(c.activity, c.inside, c.now, c.lastHover), c.shown) << c.name;
  }
}

TEST(PetContainerHover, CaptionNeedsThePointerNearTheCapsuleOrAnActiveVoice) {
  const NativeRect capsule{100, 100, 140, 44};
  EXPECT_TRUE(rules::captionShown({}, true, capsule, {96, 100}));   // inside the 5-point margin
  EXPECT_FALSE(rules::captionShown({}, true, capsule, {94, 100}));  // outside it
  EXPECT_TRUE(rules::captionShown({.recording = true}, true, capsule, {0, 0}));
  EXPECT_FALSE(rules::captionShown({.recording = true}, false, capsule, {120, 120}));
}

TEST(PetContainerLayout, CapsuleIsClampedInsideTheContainer) {
  const NativeRect bounds{0, 0, 350, 510};
  struct Case {
    const char* name;
    NativePoint anchor;
    NativeRect frame;
  };
  const Case cases[] = {
      {"under the anchor", {175, 300}, {105, 252, 140, 44}},
      {"anchor at the left edge", {0, 300}, {12, 252, 140, 44}},
      {"anchor at the right edge", {350, 300}, {198, 252, 140, 44}},
      {"anchor at the bottom", {175, 0}, {105, 20, 140, 44}},
      {"anchor above the top", {175, 600}, {105, 454, 140, 44}},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::capsuleFrame(c.anchor, bounds), c.frame) << c.name;
  EXPECT_EQ(rules::buttonFrame(0), (NativeRect{4, 0, 44, 44}));
  EXPECT_EQ(rules::buttonFrame(2), (NativeRect{92, 0, 44, 44}));
  EXPECT_EQ(rules::captionFrame({105, 252, 140, 44}, bounds), (NativeRect{12, 232, 326, 16}));
}

TEST(PetContainerLayout, BadgeCentreStaysEighteenPointsInside) {
  const NativeRect bounds{0, 0, 350, 510};
  // Upper right of the drawn character: 0.68 across, 0.18 down from its top.
  EXPECT_EQ(rules::badgeFrame({50, 100, 200, 300}, bounds), (NativeRect{171, 331, 30, 30}));
  EXPECT_EQ(rules::badgeFrame({300, 400, 400, 400}, bounds), (NativeRect{317, 477, 30, 30}));
  EXPECT_EQ(rules::badgeFrame({-500, -500, 10, 10}, bounds), (NativeRect{3, 3, 30, 30}));
}

TEST(PetContainerCopy, HotkeyNamesInTheDesktopsWordsNeedTheEditionAndTheSwitch) {
  struct Case {
    const char* settings;
    bool globalHotkey;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {R"({"voiceHotkeyEnabled": true})", true, "Alt"},
      {R"({"voiceHotkeyEnabled": true})", false, std::nullopt},
      {R"({"voiceHotkeyEnabled": "true"})", true, std::nullopt},
      {R"({})", true, std::nullopt},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": 3})", true, "Alt"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "left-option"})", true, "Alt"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "left-control"})", true, "Ctrl"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "right-control"})", true, "Ctrl"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "right-shift"})", true, "Shift"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "left-cmd"})", true, "Super"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "right-cmd"})", true, "Super"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "caps-lock"})", true, "Caps Lock"},
      {R"({"voiceHotkeyEnabled": true, "voiceHotkey": "f13"})", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::hotkeyLabel(kw::parseJSON(c.settings), c.globalHotkey), c.label)
        << c.settings << " globalHotkey " << c.globalHotkey;
  }
}

TEST(PetContainerCopy, CaptionPerStateAndLanguage) {
  struct Case {
    Activity activity;
    rules::Hovered hovered;
    std::optional<std::string> hotkey;
    const char* language;
    const char* caption;
  };
  const Case cases[] = {
      {{.recording = true}, rules::Hovered::typing, "Alt", "en-US", "Listening · Release to send"},
      {{.recording = true}, rules::Hovered::none, {}, "zh-CN", "正在聆听 · 松开发送"},
      {{.recording = true}, rules::Hovered::none, {}, "ja-JP", "聞いています · 離して送信"},
      {{.transcribing = true}, rules::Hovered::workspace, {}, "en-US", "Transcribing"},
      {{.transcribing = true}, rules::Hovered::none, {}, "ja-JP", "文字起こし中"},
      {{}, rules::Hovered::typing, {}, "en-US", "Type a message"},
      {{}, rules::Hovered::typing, {}, "zh-CN", "打字"},
      {{}, rules::Hovered::workspace, {}, "en-US", "Open the workspace"},
      {{}, rules::Hovered::workspace, {}, "ja-JP", "ワークスペースを開く"},
      {{}, rules::Hovered::none, "Alt", "en-US", "Hold Alt to talk · Release to send"},
      {{}, rules::Hovered::none, "Alt", "zh-CN", "按住 Alt 说话 · 松开发送"},
      {{}, rules::Hovered::none, "Alt", "ja-JP", "Alt を押して話す · 離して送信"},
      {{}, rules::Hovered::none, {}, "en-US", "Hold to talk · Release to send"},
      {{}, rules::Hovered::none, {}, "fr-FR", "Hold to talk · Release to send"},
      {{}, rules::Hovered::none, {}, "ja-JP", "ボタンを押して話す · 離して送信"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::caption(c.activity, c.hovered, c.hotkey, c.language), c.caption) << c.language;
  }
}

TEST(PetContainerCopy, CaptionHoldsItsContrastOnAnyDesktop) {
  // Light, dark, the dark blue the brown ink vanished on, and mid grey.
  const kw::BrannockColor desktops[] = {
      {1, 1, 1, 1}, {0, 0, 0, 1}, {0x20 / 255.0, 0x40 / 255.0, 0x60 / 255.0, 1}, {0.5, 0.5, 0.5, 1},
      {0x30 / 255.0, 0x24 / 255.0, 0x18 / 255.0, 1},  // as dark and brown as the ink itself
  };
  for (const kw::BrannockColor& desktop : desktops) {
    EXPECT_GE(rules::captionContrast(desktop), 4.5) << desktop.red << "," << desktop.green << "," << desktop.blue;
  }
  // The measure itself: black on white is the full 21:1, a colour on itself 1:1.
  EXPECT_NEAR(rules::contrastRatio({0, 0, 0, 1}, {1, 1, 1, 1}), 21, 1e-9);
  EXPECT_NEAR(rules::contrastRatio({0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}), 1, 1e-9);
}

TEST(PetContainerCopy, MicrophoneIconFollowsTheVoiceInput) {
  EXPECT_EQ(rules::microphoneIcon({.recording = true}, "Alt"), "stop.fill");
  EXPECT_EQ(rules::microphoneIcon({.transcribing = true}, "Alt"), "ellipsis");
  EXPECT_EQ(rules::microphoneIcon({}, "Alt"), "");  // the glyph shows instead
  EXPECT_EQ(rules::microphoneIcon({}, std::nullopt), "mic.fill");
}

class GesturesTest : public ::testing::Test {
 protected:
  GesturesTest() : gestures(executor, 500ms) {
    gestures.onTap = [this] { events.push_back("tap"); };
    gestures.onDoubleTap = [this] { events.push_back("double"); };
    gestures.onTouchBegan = [this] { events.push_back("touch"); };
    gestures.onDragBegan = [this] { events.push_back("drag"); };
    gestures.onDragEnded = [this] { events.push_back("dropped"); };
  }

  kw::ManualExecutor executor;
  NativePetGestures gestures;
  std::vector<std::string> events;
};

TEST_F(GesturesTest, SingleTapWaitsForTheDoubleClickInterval) {
  gestures.mouseDown(1, {10, 10}, NativePoint{100, 100});
  gestures.mouseUp(1);
  executor.advance(499ms);
  EXPECT_EQ(events, (std::vector<std::string>{"touch"}));
  executor.advance(1ms);
  EXPECT_EQ(events, (std::vector<std::string>{"touch", "tap"}));
}

TEST_F(GesturesTest, DoubleClickGivesOneDoubleTapAndNoTap) {
  gestures.mouseDown(1, {10, 10}, NativePoint{100, 100});
  gestures.mouseUp(1);
  executor.advance(200ms);
  gestures.mouseDown(2, {10, 10}, NativePoint{100, 100});
  gestures.mouseUp(2);
  executor.advance(2s);
  EXPECT_EQ(events, (std::vector<std::string>{"touch", "touch", "double"}));
}

TEST_F(GesturesTest, FourPointsIsStillATapAndMoreStartsADrag) {
  gestures.mouseDown(1, {10, 10}, NativePoint{100, 100});
  EXPECT_EQ(gestures.mouseDragged({14, 10}), std::nullopt);
  gestures.mouseUp(1);
  EXPECT_TRUE(gestures.tapPending());

  // A drag right after cancels the pending tap and moves by the full offset.
  gestures.mouseDown(1, {10, 10}, NativePoint{100, 100});
  const auto origin = gestures.mouseDragged({14.01, 10});
  ASSERT_TRUE(origin);
  EXPECT_DOUBLE_EQ(origin->x, 104.01);
  EXPECT_DOUBLE_EQ(origin->y, 100);
  EXPECT_FALSE(gestures.tapPending());
  EXPECT_TRUE(gestures.dragging());
  gestures.mouseUp(1);
  executor.advance(2s);
  EXPECT_EQ(events, (std::vector<std::string>{"touch", "touch", "drag", "dropped"}));
  EXPECT_FALSE(gestures.dragging());
}

TEST_F(GesturesTest, WithoutAWindowDragsAreIgnored) {
  gestures.mouseDown(1, {10, 10}, std::nullopt);
  EXPECT_EQ(gestures.mouseDragged({60, 60}), std::nullopt);
  EXPECT_FALSE(gestures.dragging());
}

}  // namespace

}  // namespace kw
