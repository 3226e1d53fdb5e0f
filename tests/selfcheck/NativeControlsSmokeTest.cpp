#include <gtest/gtest.h>

#include <chrono>

#include "tests/selfcheck/SmokeTesting.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

class ControlsSmoke : public SmokeRunFixture {
 protected:
  void SetUp() override {
    switches.gridControls = true;
    switches.exitAfterSmoke = true;
    host.draft = "half a thought";
  }
  // The typing button opens the chat; the editor takes focus `after` later.
  void focusAfter(std::chrono::milliseconds after, NativeSelfCheckHost::Focus focus) {
    host.onTypingPress = [this, after, focus] {
      host.tab = "brannock";
      host.key = true;
      executor.postAfter(after, [this, focus] { host.focus = focus; });
    };
  }
};

TEST_F(ControlsSmoke, TheTypingButtonFocusesTheComposerWithinAFewPolls) {
  focusAfter(50ms, {"QQuickTextEdit", true});
  const JSONValue report = run();
  EXPECT_EQ(report.number("frames", -1), 12) << "on the base report";
  EXPECT_EQ(report.number("buttonCount", -1), 3);
  EXPECT_TRUE(report.flag("buttonFramesStable", false));
  EXPECT_TRUE(report.flag("typingSelectedBrannock", false));
  EXPECT_TRUE(report.flag("typingInputFocused", false));
  EXPECT_TRUE(report.flag("typingWindowKey", false));
  EXPECT_EQ(report.text("typingFirstResponder", ""), "QQuickTextEdit");
  EXPECT_TRUE(report.flag("typingPreservedDraft", false));
  // Hovered at the capsule, then over the middle of its last button.
  EXPECT_EQ(host.hovers, (std::vector<NativePoint>{{175, 35}, {100 + 86, 20 + 18}}));
  ASSERT_EQ(host.snapshots.size(), 1u);
  EXPECT_EQ(host.snapshots[0].second, reportFolder() / "pet-controls-native.png");
  EXPECT_NEAR(took, 1.5 + 0.06, 0.011) << "three polls of 20 ms";
  EXPECT_EQ(host.terminations, 1);
}

struct NoFocus {
  const char* name;
  std::optional<NativeSelfCheckHost::Focus> focus;
  const char* responder;
};

class ControlsNoFocus : public ControlsSmoke, public ::testing::WithParamInterface<NoFocus> {};

TEST_P(ControlsNoFocus, WithoutATextEditorTheWaitGivesUpAfterThreeSeconds) {
  host.onTypingPress = [this] { host.focus = GetParam().focus; };
  const JSONValue report = run();
  EXPECT_FALSE(report.flag("typingSelectedBrannock", true)) << "the tab was set to todo before the press";
  EXPECT_FALSE(report.flag("typingInputFocused", true));
  EXPECT_FALSE(report.flag("typingWindowKey", true));
  EXPECT_EQ(report.text("typingFirstResponder", ""), GetParam().responder);
  EXPECT_NEAR(took, 1.5 + 3, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Focus, ControlsNoFocus,
                         ::testing::Values(NoFocus{"nothing", std::nullopt, "none"},
                                           NoFocus{"aButton", NativeSelfCheckHost::Focus{"QQuickButton", false},
                                                   "QQuickButton"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ControlsSmoke, AFocusedEditorInAWindowThatIsNotKeyIsNoFocusedInput) {
  host.onTypingPress = [this] { host.focus = NativeSelfCheckHost::Focus{"QQuickTextInput", true}; };
  const JSONValue report = run();
  EXPECT_FALSE(report.flag("typingInputFocused", true));
  EXPECT_EQ(report.text("typingFirstResponder", ""), "QQuickTextInput");
}

TEST_F(ControlsSmoke, MovingButtonsAndAChangedDraftAreRecorded) {
  int reads = 0;
  host.buttonFrames = [&reads] {
    const double shift = reads++ == 0 ? 0 : 4;
    return std::vector<NativeRect>{{8 + shift, 4, 28, 28}, {40 + shift, 4, 28, 28}, {72 + shift, 4, 28, 28}};
  };
  host.onTypingPress = [this] { host.draft.clear(); };
  const JSONValue report = run();
  EXPECT_FALSE(report.flag("buttonFramesStable", true));
  EXPECT_FALSE(report.flag("typingPreservedDraft", true));
}

TEST_F(ControlsSmoke, TheFrameCallbackReturnsAfterTheReport) {
  int frames = 0;
  host.scripted.setOnFrame([&frames] { ++frames; });
  bool detachedAtPress = false;
  host.onTypingPress = [this, &detachedAtPress] { detachedAtPress = !host.scripted.onFrame(); };
  run();
  EXPECT_TRUE(detachedAtPress);
  ASSERT_TRUE(host.scripted.onFrame());
  host.scripted.onFrame()();
  EXPECT_EQ(frames, 1);
}

}  // namespace
}  // namespace kw::testing
