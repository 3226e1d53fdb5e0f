// The window policy, the first presentation, the workbench frame and the
// Escape rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/NativeStartupPresentation.h"
#include "app/shell/NativeWindowPolicy.h"
#include "app/shell/NativeWorkbenchFrame.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using Policy = NativeWindowPolicy;

TEST(WindowPolicy, ScreenChoiceAndKeepingFramesOnIt) {
  const NativeRect left{0, 0, 1000, 800};
  const NativeRect right{1000, 0, 1000, 800};
  // Equal overlap: the nearer centre; on no screen at all: the nearest.
  EXPECT_EQ(Policy::screen({900, 100, 200, 100}, {left, right}), left);
  EXPECT_EQ(Policy::screen({950, 100, 200, 100}, {left, right}), right);
  EXPECT_EQ(Policy::screen({2500, 0, 100, 100}, {left, right}), right);
  EXPECT_EQ(Policy::screen({100, 100, 10, 10}, {}), std::nullopt);

  const NativeRect screen{0, 25, 1440, 875};
  EXPECT_EQ(Policy::constrain({-50, 0, 3000, 2000}, {screen}), (NativeRect{0, 25, 1440, 875}));
  EXPECT_EQ(Policy::constrain({1400, 800, 100, 200}, {screen}), (NativeRect{1340, 700, 100, 200}));
  EXPECT_EQ(Policy::constrain({5, 6, 7, 8}, {}), (NativeRect{5, 6, 7, 8}));

  // The transparent margin may leave the screen; the content may not.
  const NativeRect box{0, 0, 400, 400};
  EXPECT_EQ(Policy::constrainPet({-300, 0, 400, 400}, {100, 50, 200, 300}, {box}), (NativeRect{-100, 0, 400, 400}));
  EXPECT_EQ(Policy::constrainPet({300, 300, 400, 400}, {100, 50, 200, 300}, {box}), (NativeRect{100, 50, 400, 400}));
  // Content wider than the screen keeps the left edge.
  EXPECT_EQ(Policy::constrainPet({50, 0, 400, 400}, {0, 0, 500, 10}, {{0, 0, 300, 300}}).x, 0);
  // No content: the window itself is kept on screen.
  EXPECT_EQ(Policy::constrainPet({-300, 0, 100, 100}, {}, {box}), (NativeRect{0, 0, 100, 100}));
}

TEST(WindowPolicy, PlacementAndTouchDestination) {
  const NativeRect visible{0, 0, 1000, 800};
  EXPECT_EQ(Policy::placement({0, 10, 100, 100}, visible), "corner_left");
  EXPECT_EQ(Policy::placement({24, 400, 100, 100}, visible), "left");
  EXPECT_EQ(Policy::placement({876, 400, 100, 100}, visible), "right");
  EXPECT_EQ(Policy::placement({25, 400, 950, 100}, visible), std::nullopt);
  EXPECT_EQ(Policy::placement({0, 0, 0, 0}, visible), std::nullopt);
  EXPECT_EQ(Policy::placement({10, 100, 30, 100}, {0, 0, 50, 500}), "left") << "equally near both edges";
  // The content frame: the model with its controls, either may be empty.
  EXPECT_EQ(Policy::unionRect({10, 10, 20, 20}, {0, 25, 15, 10}), (NativeRect{0, 10, 30, 25}));
  EXPECT_EQ(Policy::unionRect({}, {0, 25, 15, 10}), (NativeRect{0, 25, 15, 10}));

  const auto destination = [&](double fx, double fy, bool changed = false) {
    return writeJSON(Policy::touchDestination({fx * 1000, fy * 800}, visible, changed));
  };
  EXPECT_EQ(destination(0.1, 0.5), R"({"kind":"edge","side":"left"})");
  EXPECT_EQ(destination(0.9, 0.9), R"({"kind":"corner","side":"top_right"})");
  EXPECT_EQ(destination(0.2, 0.5), R"({"kind":"center"})");
  EXPECT_EQ(destination(0.5, 0.1), R"({"kind":"edge","side":"bottom"})");
  EXPECT_EQ(destination(0.5, 0.5, true), R"({"kind":"other_display"})");
  EXPECT_EQ(writeJSON(Policy::touchDestination({1, 1}, {0, 0, 0, 10}, false)), R"({"kind":"center"})");
}

TEST(WindowPolicy, MouseDragAndFrameRate) {
  EXPECT_FALSE(Policy::acceptsMouse(9, false, false, false));
  EXPECT_TRUE(Policy::acceptsMouse(10, false, false, false));
  EXPECT_TRUE(Policy::acceptsMouse(0, false, true, false));
  EXPECT_FALSE(Policy::continuesDrag(false, {0, 0}, {0, 4}));
  EXPECT_TRUE(Policy::continuesDrag(false, {0, 0}, {3, 3}));
  EXPECT_FALSE(Policy::speechBubbleAcceptsMouse({0, 0}, {0, 0, 0, 0}));
  EXPECT_TRUE(Policy::shouldFinishPlaybackImmediately(true, false));
  EXPECT_FALSE(Policy::shouldFinishPlaybackImmediately(true, true));
  EXPECT_EQ(Policy::adaptiveRenderFPS(false, true, true, false), 0);
  EXPECT_EQ(Policy::adaptiveRenderFPS(true, false, false, true), 15);
  EXPECT_EQ(Policy::adaptiveRenderFPS(true, false, true, true), 60);
  EXPECT_EQ(Policy::adaptiveRenderFPS(true, false, false, false), 30);
}

TEST(WindowPolicy, TouchReactionsAndACoaxSequence) {
  NativePetPolicyRules rules;
  rules.touch.tapReactionMoods = {"angry", "warm"};
  rules.coax.taps = {{"cool-tsun", 4}};
  EXPECT_EQ(Policy::touchReaction("angry", std::nullopt, rules), "tap");
  EXPECT_EQ(Policy::touchReaction("hurt", std::nullopt, rules), std::nullopt);
  EXPECT_EQ(Policy::touchReaction(std::nullopt, std::nullopt, rules), "look_away");
  EXPECT_EQ(Policy::touchReaction("melancholy", std::nullopt, rules), "soften");
  EXPECT_EQ(Policy::touchReaction("tired", std::nullopt, rules), "slow_blink");
  EXPECT_EQ(Policy::touchReaction("bored", std::nullopt, rules), "look_away");

  NativeCoaxTapState state;
  std::vector<std::string> outcomes;
  for (const double at : {0.0, 1.0, 2.0, 3.0, 5.0}) outcomes.push_back(state.tap(at, std::nullopt, rules));
  EXPECT_EQ(outcomes,
            (std::vector<std::string>{"coax_turned_away", "coax_step", "coax_step", "coax_won", "coax_step"}));
  EXPECT_EQ(state.tapCount, 4) << "a tap within 3.5 s of a win is not counted";
  state.requested = true;
  EXPECT_EQ(state.tap(7, std::nullopt, rules), "coax_turned_away");
  EXPECT_EQ(state.tapCount, 1);
  EXPECT_FALSE(state.requested);
  EXPECT_EQ(state.tap(19, std::nullopt, rules), "coax_turned_away") << "a 12 s pause starts over";
}

TEST(WindowPolicy, AppInfoFallsBackMemberByMember) {
  const auto bare = Policy::appInfo({}, JSONValue(), false, "x86_64", JSONValue());
  EXPECT_EQ(bare.text("version", ""), "0.1.0");
  EXPECT_EQ(bare.text("distribution", ""), "local");
  EXPECT_EQ(bare.text("platform", ""), "linux");
  EXPECT_EQ(bare.text("arch", ""), "x86_64");
  EXPECT_EQ(bare.text("releaseChannel", ""), "local");
  EXPECT_EQ(bare.text("updateStatus", ""), "disabled");
  EXPECT_TRUE(bare.flag("dirty", false));
  EXPECT_FALSE(bare.flag("crashReportingEnabled", true));
  EXPECT_EQ(bare.dictionary().size(), 20u);

  const JSONValue build = JSONValue::Object{
      {"version", "2.0.0"}, {"commitSha", "0123456789abcdef"}, {"dirty", false}, {"releaseChannel", 7}};
  const auto built = Policy::appInfo({{"CFBundleName", "Named"}}, build, true, "aarch64", JSONValue());
  EXPECT_EQ(built.text("appName", ""), "Named");
  EXPECT_EQ(built.text("version", ""), "2.0.0");
  EXPECT_EQ(built.text("shortCommitSha", ""), "0123456");
  EXPECT_FALSE(built.flag("dirty", true));
  EXPECT_EQ(writeJSON(*built.find("releaseChannel")), "7") << "present and not null: any type";
  EXPECT_TRUE(built.find("buildTime")->isNull());
  EXPECT_EQ(bare.find("buildNumber"), nullptr);
}

TEST(WindowPolicy, AppInfoTakesTheManifestsBuildNumber) {
  struct Case {
    const char* manifest;
    const char* shown;  // null: no member
  };
  for (const Case& c : {Case{R"({"buildNumber": "45"})", "45"}, Case{R"({"buildNumber": 45})", "45"},
                        Case{R"({"buildNumber": ""})", nullptr}, Case{R"({"buildNumber": 4.5})", nullptr},
                        Case{R"({"buildNumber": -1})", nullptr}, Case{R"({"buildNumber": 1e300})", nullptr},
                        Case{R"({"buildNumber": true})", nullptr}}) {
    SCOPED_TRACE(c.manifest);
    const auto info = Policy::appInfo({}, parseJSON(c.manifest), true, "x86_64", JSONValue());
    const JSONValue* build = info.find("buildNumber");
    if (c.shown == nullptr) {
      EXPECT_EQ(build, nullptr);
    } else {
      ASSERT_NE(build, nullptr);
      EXPECT_EQ(*build, JSONValue(c.shown));
    }
  }
}

TEST(StartupPresentation, Modes) {
  struct Case {
    const char* name;
    bool requested;
    std::vector<std::string> arguments;
    std::string settings;
    std::string mode;
    bool petVisible;
  };
  const std::string done = R"("onboarding":{"completedAt":"2026-01-01T00:00:00Z"})";
  const std::vector<Case> cases{
      {"--launch-at-login", false, {"k", "--launch-at-login"}, "{" + done + "}", "quiet", false},
      {"pet only", false, {"k"}, R"({"openWorkspaceOnLaunch":false,)" + done + "}", "pet-only", true},
      {"pet only, hidden",
       false,
       {"k"},
       R"({"openWorkspaceOnLaunch":false,"brannockVisible":false,)" + done + "}",
       "pet-only",
       false},
      {"onboarding not done",
       false,
       {"k"},
       R"({"openWorkspaceOnLaunch":false,"brannockVisible":false})",
       "workspace",
       true},
      {"setting missing", false, {"k"}, "{" + done + "}", "workspace", true},
      {"setting not a Boolean", false, {"k"}, R"({"openWorkspaceOnLaunch":0,)" + done + "}", "workspace", true},
      {"completedAt not text",
       false,
       {"k"},
       R"({"openWorkspaceOnLaunch":false,"onboarding":{"completedAt":1}})",
       "workspace",
       true},
      {"show from another launch beats quiet", true, {"k", "--quiet"}, "{" + done + "}", "workspace", true},
  };
  for (const auto& c : cases) {
    const auto decided = NativeStartupPresentation::decide(c.requested, c.arguments, parseJSON(c.settings));
    EXPECT_EQ(decided.mode, c.mode) << c.name;
    EXPECT_EQ(decided.petVisible, c.petVisible) << c.name;
  }
  EXPECT_EQ(NativeStartupPresentation::modelScale(parseJSON(R"({"scale":"big"})")), 0.5);
  EXPECT_EQ(NativeStartupPresentation::modelScale(parseJSON(R"({"scale":0.8})")), 0.8);
}

TEST(WorkbenchFrame, CreationAndRestore) {
  EXPECT_EQ(NativeWorkbenchFrame::initial({0, 0, 1440, 900}), (NativeRect{480, 60, 480, 780}));
  EXPECT_EQ(NativeWorkbenchFrame::initial({0, 0, 400, 900}).width, 360);

  const NativeRect main{0, 0, 1440, 900};
  const NativeRect second{1440, 0, 1000, 700};
  const NativeRect current{480, 60, 480, 780};
  const auto restore = [&](const std::optional<std::string>& saved) {
    return NativeWorkbenchFrame::workbench.restore(saved, current, main, {main, second});
  };
  EXPECT_EQ(restore("[[100,50],[500,700]]"), (NativeRect{100, 50, 500, 700}));
  // Kept on the screen that holds its centre, shrunk to it.
  EXPECT_EQ(restore("[[1400,-100],[2000,800]]"), (NativeRect{1440, 0, 1000, 700}));
  for (const char* ignored : {"[[100,50],[389,800]]", "[[5000,5000],[500,700]]", "[[100,50],[500,1e999]]",
                              "[[100,50],[500]]", "{}", "not json"}) {
    EXPECT_EQ(restore(std::string(ignored)), current) << ignored;
  }
  EXPECT_EQ(restore(std::nullopt), current);
  EXPECT_EQ(NativeWorkbenchFrame::workbench.restore(std::nullopt, {0, 0, 2000, 2000}, main, {main}), main);

  testing::TemporaryFolder folder;
  NativeWorkbenchFrame::workbench.persist(folder.path(), {1.5, 2, 500, 700});
  EXPECT_EQ(NativeWorkbenchFrame::workbench.read(folder.path()), "[[1.5,2],[500,700]]");
  EXPECT_EQ(restore(NativeWorkbenchFrame::workbench.read(folder.path())), (NativeRect{1.5, 2, 500, 700}));
}

TEST(WorkbenchFrame, ReviewWindowRule) {
  const NativeRect main{0, 0, 1920, 1080};
  // The 1280 × 800 window centred on the main screen's visible frame.
  const NativeRect current{320, 140, 1280, 800};
  struct Case {
    const char* name;
    std::optional<std::string> saved;
    NativeRect visible;
    NativeRect frame;
  } cases[] = {
      {"no file", std::nullopt, main, current},
      {"from a window 1000 wide", "[[100,100],[1000,800]]", main, current},
      {"partly off its screen", "[[1000,600],[1280,800]]", main, {640, 280, 1280, 800}},
      {"larger than the screen", "[[0,0],[2500,1500]]", main, {0, 0, 1920, 1080}},
      {"centre on no screen", "[[5000,5000],[1280,800]]", main, current},
      {"a screen smaller than the window", std::nullopt, {0, 40, 1100, 700}, {0, 40, 1100, 700}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeWorkbenchFrame::review.restore(c.saved, current, c.visible, {c.visible}), c.frame) << c.name;
  }

  // Each window keeps its own file.
  testing::TemporaryFolder folder;
  NativeWorkbenchFrame::review.persist(folder.path(), {10, 20, 1200, 760});
  EXPECT_EQ(NativeWorkbenchFrame::review.file(folder.path()), folder.path() / "native-client" / "review-frame.json");
  EXPECT_EQ(NativeWorkbenchFrame::review.read(folder.path()), "[[10,20],[1200,760]]");
  EXPECT_EQ(NativeWorkbenchFrame::workbench.read(folder.path()), std::nullopt);
}

TEST(EscapeRule, OnlyWhenNothingElseWantsTheKey) {
  using Action = NativeEscapeRule::Action;
  struct Case {
    const char* name;
    bool escape, modal, composing, alive;
    std::size_t depth;
    bool busy;
    Action action;
  };
  const std::vector<Case> cases{
      {"two levels", true, false, false, true, 2, false, Action::back},
      {"one level", true, false, false, true, 1, false, Action::close},
      {"one level, busy", true, false, false, true, 1, true, Action::swallow},
      {"no detail", true, false, false, true, 0, false, Action::pass},
      {"composing", true, false, true, true, 2, false, Action::pass},
      {"sheet or modal", true, true, false, true, 2, false, Action::pass},
      {"navigation gone", true, false, false, false, 2, false, Action::pass},
      {"another key", false, false, false, true, 2, false, Action::pass},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativeEscapeRule::decide(c.escape, c.modal, c.composing, c.alive, c.depth, c.busy), c.action) << c.name;
  }
}

}  // namespace
}  // namespace kw
