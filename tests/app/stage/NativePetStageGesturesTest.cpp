#include <gtest/gtest.h>

#include "app/stage/NativePetStage.h"
#include "tests/app/stage/StageTesting.h"

namespace kw {

namespace {

using namespace stagetesting;
using Strings = std::vector<std::string>;

class Gestures : public ::testing::Test, public StageFixture {};

TEST_F(Gestures, TapDecisionTable) {
  struct Case {
    const char* name;
    std::function<void(StageFixture&)> setup;
    Strings storeLines;  // what the store records after the capture and the note
    Strings rendererCalls;
    Strings surfaceCalls;
  };
  const std::vector<Case> cases = {
      {"chips up: only dismissed",
       [](StageFixture& f) {
         f.store.setMood("sulking");
         f.surface.chipsVisible = true;
       },
       {"body tap dismissed suggestions"},
       {"expression tapped"},
       {"dismiss suggestions"}},
      {"attention open: approved",
       [](StageFixture& f) {
         f.stage.awaitingAttention = true;
         f.store.snapshotValue = kw::parseJSON(R"({"proactiveAttention":{"id":"att-1"}})");
       },
       {"body tap approved attention", R"(invoke proactive.approve {"id":"att-1"})"},
       {"expression tapped"},
       {}},
      {"waiting without an attention id falls through to the mood rule",
       [](StageFixture& f) { f.stage.awaitingAttention = true; },
       {"input speech_mood none speech", "input away off presence", "body tap look_away mood_rule",
        "touch tap reaction"},
       {"expression tapped", "speech mood nil", "away off", "reaction look_away"},
       {}},
      {"speaking: ignored",
       [](StageFixture& f) { f.speak(); },
       {"body tap ignored_speaking speech"},
       {"expression tapped"},
       {}},
      {"sulking coaxes",
       [](StageFixture& f) { f.store.setMood("sulking"); },
       {"touch tap coax_turned_away", "body tap coax_turned_away coax_mood 1"},
       {"expression tapped", "turn 1", "beat anger", "beat hmph"},
       {}},
      {"hurt coaxes without anger",
       [](StageFixture& f) { f.store.setMood("hurt"); },
       {"touch tap coax_turned_away", "body tap coax_turned_away coax_mood 1"},
       {"expression tapped", "turn 1"},
       {}},
      {"angry with motion off: no reaction, still logged",
       [](StageFixture& f) {
         f.store.setMood("angry");
         f.store.settingsValue = kw::parseJSON(R"({"motionSystemEnabled":false})");
       },
       {"body tap reaction mood_rule", "touch tap reaction"},
       {"expression tapped"},
       {}},
      {"tired blinks slowly",
       [](StageFixture& f) { f.store.setMood("tired"); },
       {"input speech_mood none speech", "input away off presence", "body tap slow_blink mood_rule",
        "touch tap reaction"},
       {"expression tapped", "speech mood nil", "away off", "reaction slow_blink"},
       {}},
      {"a tap reaction is not replayed",
       [](StageFixture& f) { f.store.setMood("happy"); },
       {"body tap tap mood_rule", "touch tap reaction"},
       {"expression tapped"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFixture f;
    c.setup(f);
    f.store.log.clear();
    f.renderer.calls.clear();
    f.stage.tap();
    f.executor.runUntilIdle();
    ASSERT_GE(f.store.log.size(), 1u);
    EXPECT_EQ(f.store.log.front(), R"(capture pet_interaction {"kind":"touch"})");
    EXPECT_EQ(Strings(f.store.log.begin() + 1, f.store.log.end()), c.storeLines);
    EXPECT_EQ(f.store.interactions, 1);
    EXPECT_EQ(f.renderer.calls, c.rendererCalls);
    EXPECT_EQ(f.surface.calls, c.surfaceCalls);
  }
}

TEST_F(Gestures, TwoStepCoaxWinsAsksOnceAndEnds) {
  store.setMood("sulking");
  stage.tap();
  EXPECT_EQ(renderer.calls, (Strings{"expression tapped", "turn 1", "beat anger", "beat hmph"}));
  advance(1);
  renderer.calls.clear();
  stage.tap();
  EXPECT_EQ(renderer.calls, (Strings{"expression tapped", "turn 0", "beat coax_glance", "beat coax_nod"}));
  EXPECT_EQ(store.only("touch tap"), (Strings{"touch tap coax_turned_away", "touch tap coax_won"}));

  advance(0.45);
  EXPECT_TRUE(store.touchRequests.empty());
  advance(0.1);  // 0.5 s after the win: one summon
  EXPECT_EQ(store.touchRequests, Strings{"summon"});

  // A tap 2 s after the win glances and counts nothing.
  advance(1.45);
  renderer.calls.clear();
  stage.tap();
  EXPECT_EQ(renderer.calls, (Strings{"expression tapped", "turn 0", "beat coax_glance"}));
  EXPECT_EQ(stage.coaxTaps.tapCount, 2);

  advance(1.45);  // 3.45 s after the win
  EXPECT_TRUE(stage.coaxTaps.turn);
  advance(0.1);
  EXPECT_EQ(stage.coaxTaps, kw::NativeCoaxTapState{});
  EXPECT_EQ(renderer.calls.back(), "turn nil");
  EXPECT_EQ(store.touchRequests, Strings{"summon"});
}

TEST_F(Gestures, CoaxingStartsOverAfterTwelveIdleSecondsAndUsesThePersonaSteps) {
  store.snapshotValue = kw::parseJSON(R"({"character":{"mood":"sulking","state":{"relationshipStyle":"soft"}}})");
  stage.tap();
  advance(1);
  stage.tap();
  EXPECT_EQ(stage.coaxTaps.turn, 0.5);  // the second of three steps
  advance(11.9);
  EXPECT_EQ(stage.coaxTaps.tapCount, 2);
  advance(0.2);  // the watcher gives up 12 s after the last tap
  EXPECT_EQ(stage.coaxTaps, kw::NativeCoaxTapState{});

  // Taps 12 s apart, and the first tap 3.5 s after a win, start over.
  kw::NativeCoaxTapState state;
  const NativePetPolicyRules r = rules();
  EXPECT_EQ(state.tap(100, std::nullopt, r), "coax_turned_away");
  EXPECT_EQ(state.tap(112, std::nullopt, r), "coax_turned_away");
  EXPECT_EQ(state.tapCount, 1);
  EXPECT_EQ(state.tap(113, "unknown persona", r), "coax_won");       // falls back to cool-tsun's two
  EXPECT_EQ(state.tap(116.5, std::nullopt, r), "coax_turned_away");  // 3.5 s after the win: over
}

TEST_F(Gestures, ReactionsHoldTheirTimeAndKeepTheCharacterPresent) {
  struct Case {
    std::string reaction;
    double seconds;
  };
  for (const Case& c : std::vector<Case>{{"slow_blink", 0.7}, {"greet_back", 2.4}, {"proud", 1.4}, {"tap", 0.3}}) {
    SCOPED_TRACE(c.reaction);
    StageFixture f;
    f.store.away = true;
    f.stage.playReaction(c.reaction, true);
    EXPECT_TRUE(f.stage.touchReactionActive);
    EXPECT_EQ(f.renderer.only("away"), Strings{"away off"});  // shown present while it plays
    f.advance(c.seconds - 0.01);
    EXPECT_EQ(f.renderer.only("reaction").size(), 1u);
    f.advance(0.02);
    EXPECT_EQ(f.renderer.only("reaction").back(), "reaction nil");
    EXPECT_EQ(f.renderer.only("away").back(), "away on");
    EXPECT_FALSE(f.stage.touchReactionActive);
  }

  // Refused: unknown names, a non-explicit reaction while away, any while speaking.
  store.away = true;
  stage.playReaction("dance", true);
  stage.playReaction("proud", false);
  store.away = false;
  speak();
  stage.playReaction("proud", true);
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_TRUE(store.log.empty());
}

TEST_F(Gestures, WinksFollowThePersonaCountAndLogWhyNot) {
  store.snapshotValue = kw::parseJSON(R"({"character":{"state":{"relationshipStyle":"warm"}}})");
  stage.playWink();
  stage.playWink();
  EXPECT_EQ(store.log, (Strings{"body wink no_wink wink_every 1", "body wink wink wink_every 2"}));
  EXPECT_EQ(renderer.calls, Strings{"beat wink"});

  store.log.clear();
  store.settingsValue = kw::parseJSON(R"({"motionSystemEnabled":false})");
  stage.playWink();
  StageFixture noRules(std::nullopt);
  noRules.stage.playWink();
  EXPECT_EQ(store.log, Strings{"body wink no_wink motion_disabled"});
  EXPECT_EQ(noRules.store.log, Strings{"body wink no_wink rules_unavailable"});
}

TEST_F(Gestures, TouchRequestOutcomes) {
  struct Case {
    const char* name;
    std::string mood;
    std::string status;
    bool moved;
    Strings rendererCalls;
    Strings storeLines;
  };
  const std::vector<Case> cases = {
      {"summon enqueued", "neutral", "enqueued", false, {"beat star", "thinking on"}, {}},
      {"move enqueued", "neutral", "enqueued", true, {"beat star", "thinking on"}, {}},
      {"summon cooldown",
       "neutral",
       "cooldown",
       false,
       {"beat squint", "speech mood nil", "away off", "reaction look_away"},
       {"input speech_mood none speech", "input away off presence"}},
      {"summon in flight while angry", "angry", "in_flight", false, {"beat squint"}, {}},
      {"move refused",
       "proud",
       "cooldown",
       true,
       {"speech mood nil", "away off", "reaction proud"},
       {"input speech_mood none speech", "input away off presence"}},
      {"summon failed", "neutral", "", false, {}, {"failure warn touch.request_failed tap"}},
      {"move failed", "neutral", "", true, {}, {"failure warn touch.request_failed destination"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFixture f;
    f.store.setMood(c.mood);
    f.store.touchStatus = c.status;
    f.stage.requestTouch(c.moved ? std::optional<kw::JSONValue>(kw::parseJSON(R"({"kind":"center"})")) : std::nullopt);
    f.advance(1);
    EXPECT_EQ(f.store.touchRequests, Strings{c.moved ? R"({"kind":"center"})" : "summon"});
    EXPECT_EQ(f.renderer.calls, c.rendererCalls);
    EXPECT_EQ(f.store.log, c.storeLines);
  }

  // An answer that comes back after the data source changed is dropped.
  stage.requestTouch(std::nullopt);
  executor.runUntilIdle();
  store.generation = 2;
  advance(1);
  EXPECT_EQ(store.touchRequests.size(), 1u);
  EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(Gestures, MoveEvaluation) {
  // Screen 1 left, screen 2 right; the model's centre starts at (300, 300).
  surface.screenList = {{{0, 0, 1000, 1000}, 1}, {{1000, 0, 1000, 1000}, 2}};
  auto drag = [this](double dx, double dy) {
    stage.dragBegan();
    surface.frame.x += dx;
    surface.frame.y += dy;
    stage.dragEnded();
  };

  drag(80, 0);
  advance(3.1);
  EXPECT_EQ(store.only("touch moved"), Strings{"touch moved below_threshold"});
  EXPECT_TRUE(store.touchRequests.empty());

  drag(81, 0);
  advance(2.9);
  EXPECT_TRUE(store.touchRequests.empty());
  advance(0.2);
  EXPECT_EQ(store.touchRequests, Strings{R"({"kind":"center"})"});

  // A second drag within 3 s replaces the first; the origin stays the first
  // drag's, so the move to the other display counts.
  store.touchRequests.clear();
  drag(10, 0);
  advance(1);
  drag(800, 0);
  advance(3.1);
  EXPECT_EQ(store.touchRequests, Strings{R"({"kind":"other_display"})"});

  // Speaking when the drag ends, or when the evaluation runs.
  store.log.clear();
  speak();
  drag(300, 0);
  EXPECT_EQ(store.only("touch moved"), Strings{"touch moved ignored_speaking"});
  EXPECT_FALSE(stage.touchDragOrigin);
}

}  // namespace

}  // namespace kw
