#include "app/firstrun/NativeFirstRunFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "tests/store/testing/FakeFirstRunStore.h"

namespace kw {
namespace {

using namespace NativeFirstRunFrameRules;
using Pose = NativeFirstRunPose;
using testing::FakeFirstRunStore;

TEST(NativeFirstRunFrameTest, ToolbarDotsAndLanguageChoice) {
  using enum Dot;
  EXPECT_EQ(progressDots(Pose::meeting), (std::array<Dot, 5>{current, empty, empty, empty, empty}));
  EXPECT_EQ(progressDots(Pose::settle), (std::array<Dot, 5>{done, current, empty, empty, empty}));
  EXPECT_EQ(progressDots(Pose::permission), (std::array<Dot, 5>{done, done, done, current, empty}));
  EXPECT_EQ(progressDots(Pose::done), (std::array<Dot, 5>{done, done, done, done, current}));
  for (Pose pose : NativeFirstRunPoses::allCases) {
    EXPECT_EQ(showsLanguageChoice(pose), pose == Pose::meeting) << NativeFirstRunPoses::rawValue(pose);
    EXPECT_EQ(bubbleTrailingPadding(pose), pose == Pose::meeting ? 37 : 18);
  }
}

TEST(NativeFirstRunFrameTest, HeadSizeShrinksOnPagesNarrowerThan478) {
  for (auto [width, head] : std::vector<std::pair<double, double>>{{600, 86}, {478, 86}, {470, 84.6}, {300, 54}}) {
    EXPECT_NEAR(headSize(width), head, 0.05) << width;
  }
}

TEST(NativeFirstRunFrameTest, TheMoveInBubbleWaitsForTheWelcome) {
  NativeFirstRunReading store;
  EXPECT_TRUE(bubbleWaiting(Pose::done, store));
  store.onboardingState = FakeFirstRunStore::view(OnboardingView::Chapter::movein);
  EXPECT_TRUE(bubbleWaiting(Pose::done, store));
  EXPECT_FALSE(bubbleWaiting(Pose::recording, store));
  store.onboardingState->welcome = FakeFirstRunStore::welcome();
  EXPECT_FALSE(bubbleWaiting(Pose::done, store));
  EXPECT_EQ(lineFontSize(true), 12);
  EXPECT_EQ(lineFontSize(false), 15);
  // The dots rise one after another and rest in the second half of the cycle.
  EXPECT_NEAR(typingDotLift(0, 1.3 / 4, false), 3, 1e-9);
  EXPECT_EQ(typingDotLift(0, 1.3 * 0.75, false), 0);
  EXPECT_NEAR(typingDotLift(1, 0.13 + 1.3 / 4, false), 3, 1e-9);
  EXPECT_EQ(typingDotLift(0, 1.3 / 4, true), 0);
}

TEST(NativeFirstRunFrameTest, ClosingResults) {
  struct Case {
    const char* name;
    Pose pose;
    bool connected;
    bool meetingDue;
    bool completed;
    bool error;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"meeting entered", Pose::meeting, false, false, false, false, "success"},
      {"meeting still due", Pose::meeting, false, true, false, false, "skipped"},
      {"meeting, error", Pose::meeting, false, false, false, true, "failed"},
      {"account connected", Pose::account, true, false, false, false, "success"},
      {"settle not connected", Pose::settle, false, false, false, false, "skipped"},
      {"about left", Pose::about, true, false, false, false, "skipped"},
      {"done completed", Pose::done, true, false, true, false, "success"},
      {"done completed with an error", Pose::done, true, false, true, true, "failed"},
      {"permission left", Pose::permission, true, false, false, false, "skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeFirstRunReading store;
    store.isConnected = c.connected;
    store.showsFirstRunMeeting = c.meetingDue;
    if (c.completed) {
      store.onboardingState = FakeFirstRunStore::view(OnboardingView::Chapter::movein);
      store.onboardingState->completedAt = 1;
    }
    if (c.error) store.error = "backend_unreachable";
    EXPECT_EQ(closingResult(c.pose, store), c.result);
  }
}

TEST(NativeFirstRunFrameTest, StepAnalyticsOpenOnShowChangeOnPoseAndCloseOnLeave) {
  ManualExecutor executor;
  FakeFirstRunStore store;
  store.state.isConnected = true;
  NativeFirstRunFrameModel frame(store, executor);
  frame.appear(Pose::about);
  frame.setPose(Pose::about);  // the same pose: nothing
  store.state.error = "backend_unreachable";
  frame.setPose(Pose::recording);
  store.state.error.reset();
  frame.disappear();
  frame.disappear();
  using Step = std::pair<std::optional<std::string>, std::string>;
  EXPECT_EQ(store.steps, (std::vector<Step>{{"about", "success"}, {"recording", "failed"}, {std::nullopt, "skipped"}}));
}

TEST(NativeFirstRunFrameTest, WelcomeTaskFollowsTheWelcomeId) {
  ManualExecutor executor;
  FakeFirstRunStore store;
  store.state.onboardingState = FakeFirstRunStore::view(OnboardingView::Chapter::movein);
  NativeFirstRunFrameModel frame(store, executor);
  frame.appear(Pose::done);
  executor.advance(std::chrono::seconds(1));
  EXPECT_TRUE(store.log.empty());  // no welcome yet

  auto arrive = [&](const std::string& id) {
    store.change([&](NativeFirstRunReading& s) {
      s.onboardingWelcome = FakeFirstRunStore::welcome(id);
      s.onboardingState->welcome = s.onboardingWelcome;
    });
    executor.advance(std::chrono::seconds(1));
  };
  arrive("w1");
  arrive("w1");  // the same key: the task does not run again
  arrive("w2");
  EXPECT_EQ(store.log, (std::vector<std::string>{"welcome seen w1", "welcome seen w2"}));

  // On another pose the task has no key and does nothing.
  frame.setPose(Pose::recording);
  arrive("w3");
  frame.disappear();
  arrive("w4");
  EXPECT_EQ(store.log.size(), 2u);
}

}  // namespace
}  // namespace kw
