#include <gtest/gtest.h>

#include "app/stage/NativePetStage.h"
#include "tests/app/stage/StageTesting.h"

namespace kw {

namespace {

using namespace stagetesting;
using Strings = std::vector<std::string>;

class Doze : public ::testing::Test, public StageFixture {};

TEST_F(Doze, YawnsAtTheLeadAndDozesAtTheThreshold) {
  struct Case {
    double idle;
    Strings storeLines;
    Strings rendererCalls;
    double nextBeat;
  };
  const std::vector<Case> cases = {
      {250, {}, {}, 5},  // wait 50: 30 until the yawn, capped
      {278, {}, {}, 2},  // wait 22: the beat wakes at the yawn
      {280, {"doze yawn nil nil"}, {"beat yawn"}, 5},
      {300, {"doze start idle 300"}, {"beat doze"}, 5},
      {420, {"doze start idle 300"}, {"beat doze"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle);
    StageFixture f;
    f.idleFor(c.idle);
    f.stage.checkDoze();
    EXPECT_EQ(f.store.log, c.storeLines);
    EXPECT_EQ(f.renderer.calls, c.rendererCalls);
    EXPECT_EQ(f.stage.nextBeat(std::max(0.0, 300 - c.idle)), c.nextBeat);
  }
}

TEST_F(Doze, TheBeatRecursAndYawnsOnceBeforeDozing) {
  idleFor(270);
  stage.startBehaviorTimer(5);
  advance(5);  // idle 275: wait 25, next beat in 5
  EXPECT_TRUE(store.log.empty());
  advance(5);  // idle 280: yawn
  EXPECT_EQ(store.log, Strings{"doze yawn nil nil"});
  advance(15);  // beats at 285, 290, 295: no second yawn
  EXPECT_EQ(store.log, Strings{"doze yawn nil nil"});
  advance(5);  // 300: doze
  EXPECT_EQ(store.log, (Strings{"doze yawn nil nil", "doze start idle 300"}));
  EXPECT_EQ(stage.dozeUntil, uptime() + NativePetStage::dozeLength);
  advance(6.6);  // the doze runs out; the next frame notices
  stage.pollHitTest();
  EXPECT_EQ(store.log.back(), "doze end timeout 6.6");
  EXPECT_FALSE(stage.dozeUntil);
  advance(30);  // no new doze before the minimum interval
  EXPECT_EQ(store.only("doze start").size(), 1u);
  advance(30);
  EXPECT_EQ(store.only("doze start").size(), 2u);
}

TEST_F(Doze, ReasonsAndTheOverride) {
  struct Case {
    const char* name;
    std::optional<double> override;
    int hour;
    double idle;
    std::string mood;
    Strings storeLines;
  };
  const std::vector<Case> cases = {
      {"night", std::nullopt, 2, 300, "neutral", {"doze start night 300"}},
      {"morning", std::nullopt, 6, 300, "neutral", {"doze start idle 300"}},
      {"override", 0.0, 12, 0, "neutral", {"doze start override 0"}},
      {"never dozing mood, override or not", 0.0, 12, 1000, "excited", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFixture f(rules(), c.override);
    f.hour = c.hour;
    f.store.setMood(c.mood);
    f.idleFor(c.idle);
    f.stage.checkDoze();
    EXPECT_EQ(f.store.log, c.storeLines);
  }

  struct Text {
    const char* text;
    std::optional<double> value;
  };
  for (const Text& t : std::vector<Text>{{"0", 0.0},
                                         {"12.5", 12.5},
                                         {"-1", std::nullopt},
                                         {"abc", std::nullopt},
                                         {"", std::nullopt},
                                         {"5x", std::nullopt},
                                         {"inf", std::nullopt},
                                         {"nan", std::nullopt}}) {
    EXPECT_EQ(NativePetStage::parseDozeOverride(t.text), t.value) << t.text;
  }
  EXPECT_EQ(NativePetStage::parseDozeOverride(nullptr), std::nullopt);
}

TEST_F(Doze, AnythingGoingOnKeepsTheCharacterAwake) {
  const std::vector<std::pair<const char*, std::function<void(StageFixture&)>>> cases = {
      {"speaking", [](StageFixture& f) { f.speak(); }},
      {"dragging", [](StageFixture& f) { f.surface.isDragging = true; }},
      {"coaxing", [](StageFixture& f) { f.stage.coaxTaps.turn = 1; }},
      {"chips shown", [](StageFixture& f) { f.surface.chipsVisible = true; }},
      {"chips pending", [](StageFixture& f) { f.stage.replySuggestionsPending = [] { return true; }; }},
      {"attention",
       [](StageFixture& f) { f.store.snapshotValue = kw::parseJSON(R"({"proactiveAttention":{"id":"a"}})"); }},
      {"motion off",
       [](StageFixture& f) { f.store.settingsValue = kw::parseJSON(R"({"motionSystemEnabled":false})"); }},
      {"away", [](StageFixture& f) { f.store.away = true; }},
      {"hidden", [](StageFixture& f) { f.surface.visible = false; }},
      {"thinking", [](StageFixture& f) { f.stage.setPetThinking(true); }},
  };
  for (const auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    StageFixture f;
    setup(f);
    f.idleFor(1000);
    f.store.log.clear();
    f.stage.checkDoze();
    EXPECT_EQ(f.store.only("doze"), Strings{});
    // The beat still comes back.
    f.advance(5);
    EXPECT_GT(f.executor.pendingTimers(), 0u);
  }
}

TEST_F(Doze, WhatEndsADoze) {
  struct Case {
    const char* name;
    std::function<void(StageFixture&)> act;
    Strings storeLines;
  };
  const std::vector<Case> cases = {
      {"input",
       [](StageFixture& f) {
         f.advance(2);
         f.input.input = f.uptime() - 0.5;
         f.stage.pollHitTest();
       },
       {"doze end input 2"}},
      {"a touch that began during the doze",
       [](StageFixture& f) {
         f.advance(1);
         f.stage.touchBegan();
         f.input.input = f.uptime();
         f.stage.interruptDozeIfNeeded(f.uptime());
       },
       {"doze end touch 1"}},
      {"a tap, recorded once",
       [](StageFixture& f) {
         f.advance(3);
         f.stage.tap();
         f.stage.interruptDozeIfNeeded(f.uptime());
       },
       {"capture pet_interaction {\"kind\":\"touch\"}", "doze end touch 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageFixture f(rules(), 0.0);
    f.idleFor(10);
    f.stage.checkDoze();
    ASSERT_TRUE(f.stage.dozeUntil);
    f.store.log.clear();
    f.renderer.calls.clear();
    c.act(f);
    EXPECT_EQ(Strings(f.store.log.begin(), f.store.log.begin() + std::min(f.store.log.size(), c.storeLines.size())),
              c.storeLines);
    EXPECT_FALSE(f.stage.dozeUntil);
    EXPECT_EQ(f.store.only("doze").size(), 1u);
  }
}

TEST_F(Doze, ThinkingLastsTwentyFiveSecondsWithoutExtension) {
  stage.setPetThinking(true);
  const double until = *stage.thinkingUntil;
  advance(10);
  stage.setPetThinking(true);
  EXPECT_EQ(stage.thinkingUntil, until);
  advance(15);
  stage.checkDoze();
  EXPECT_FALSE(stage.thinkingUntil);
  EXPECT_EQ(renderer.calls, (Strings{"thinking on", "thinking on", "thinking off"}));
}

}  // namespace

}  // namespace kw
