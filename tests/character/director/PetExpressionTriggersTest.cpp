#include <gtest/gtest.h>

#include "DirectorFixture.h"
#include "character/director/PetCompiledSpeech.h"
#include "character/director/PetExpressionTriggers.h"

namespace kw {

namespace {

// Rules with small round numbers for the touch and surroundings triggers.
std::shared_ptr<PetBodyRules> triggerRules() {
  auto rules = directortest::editableRules();
  auto& touch = rules->expressionRules.touch;
  touch.tapWindow = 1;
  touch.tapCount = 3;
  touch.winkEvery = 5;
  touch.afterTaps = 1;
  touch.headpatLong = 2;
  touch.heldAfter = 1;
  touch.heldPersona = "cool-tsun";
  auto& around = rules->expressionRules.surroundings;
  around.pause = 3;
  around.pauseInterval = 30;
  around.typing = 10;
  around.typingInterval = 60;
  around.away = 60;
  around.questionWait = 5;
  around.neglected = 1e9;
  around.nightStart = 0;
  around.nightEnd = 0;
  rules->expressionRules.pricklyMoods = {"angry"};
  rules->expressionRules.laughMoods = {"happy"};
  return rules;
}

using Events = std::vector<PetExpressionTriggers::Event>;

PetInteractionInput tap() {
  PetInteractionInput input;
  input.tapped = true;
  return input;
}

PetSurroundingsInput around(bool typing) {
  PetSurroundingsInput input;
  input.typing = typing;
  input.idleSeconds = 1;
  input.hour = 12;
  return input;
}

}  // namespace

TEST(PetExpressionTriggers, TapsRapidWinkAndPersonaReactions) {
  auto rules = triggerRules();
  const auto& actions = rules->expressionRules.touch.actions;
  struct Case {
    const char* name;
    std::vector<double> tapTimes;
    std::string persona;
    std::string mood;
    PetExpressionTriggers::Event last;
  };
  const std::vector<Case> cases = {
      {"single tap, held persona",
       {0},
       "cool-tsun",
       "neutral",
       {actions.at("tap"), PetActionReason::expressionTouch, false}},
      {"single tap, other persona", {0}, "boyish", "neutral", {"tap", PetActionReason::expressionTouch, true}},
      {"third tap in window is rapid",
       {0, 0.4, 0.8},
       "cool-tsun",
       "neutral",
       {actions.at("rapid"), PetActionReason::expressionTouch, false}},
      {"fourth tap in window is rapid again",
       {0, 0.3, 0.6, 0.9},
       "cool-tsun",
       "neutral",
       {actions.at("rapid"), PetActionReason::expressionTouch, false}},
      {"fifth spaced tap winks",
       {0, 2, 4, 6, 8},
       "cool-tsun",
       "neutral",
       {actions.at("wink"), PetActionReason::expressionTouch, false}},
      {"prickly mood", {0}, "cool-tsun", "angry", {actions.at("prickly"), PetActionReason::expressionTouch, false}},
  };
  for (const auto& c : cases) {
    PetExpressionTriggers triggers;
    Events got;
    for (double t : c.tapTimes) got = triggers.frame(*rules, t, c.persona, c.mood, tap(), std::nullopt, {});
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], c.last) << c.name;
  }
}

TEST(PetExpressionTriggers, RapidTapsCountTowardWinks) {
  auto rules = triggerRules();
  PetExpressionTriggers triggers;
  // Three rapid taps, then two spaced ones: the fifth tap in all winks.
  for (double t : {0.0, 0.3, 0.6}) triggers.frame(*rules, t, "cool-tsun", "neutral", tap(), std::nullopt, {});
  triggers.frame(*rules, 5, "cool-tsun", "neutral", tap(), std::nullopt, {});
  const Events got = triggers.frame(*rules, 10, "cool-tsun", "neutral", tap(), std::nullopt, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, rules->expressionRules.touch.actions.at("wink"));
}

TEST(PetExpressionTriggers, DozingTapWakesAndLaughMoodFollowsBurst) {
  auto rules = triggerRules();
  const auto& actions = rules->expressionRules.touch.actions;
  PetExpressionTriggers dozing;
  PetInteractionInput input = tap();
  input.dozing = true;
  Events got = dozing.frame(*rules, 0, "boyish", "neutral", input, std::nullopt, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (PetExpressionTriggers::Event{"wake", PetActionReason::expressionTouch, true}));

  PetExpressionTriggers laugh;
  for (double t : {0.0, 0.2, 0.4}) laugh.frame(*rules, t, "cool-tsun", "happy", tap(), std::nullopt, {});
  EXPECT_TRUE(laugh.frame(*rules, 1.0, "cool-tsun", "happy", {}, std::nullopt, {}).empty());
  got = laugh.frame(*rules, 1.5, "cool-tsun", "happy", {}, std::nullopt, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, actions.at("after"));
  EXPECT_FALSE(laugh.rapidAt);
}

TEST(PetExpressionTriggers, HeadpatCarryAndRelease) {
  auto rules = triggerRules();
  const auto& actions = rules->expressionRules.touch.actions;
  PetExpressionTriggers triggers;
  PetInteractionInput pat;
  pat.headpat = true;
  Events got = triggers.frame(*rules, 0, "cool-tsun", "neutral", pat, std::nullopt, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, actions.at("headpat"));
  EXPECT_TRUE(triggers.frame(*rules, 1, "cool-tsun", "neutral", {}, std::nullopt, {}).empty());
  got = triggers.frame(*rules, 2.5, "cool-tsun", "neutral", {}, std::nullopt, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, actions.at("longHeadpat"));
  EXPECT_TRUE(triggers.frame(*rules, 3, "cool-tsun", "neutral", pat, std::nullopt, {}).empty());

  PetInteractionInput carried;
  carried.carry = PetInteractionCarry{true, 0, std::nullopt};
  EXPECT_TRUE(triggers.frame(*rules, 10, "boyish", "neutral", carried, std::nullopt, {}).empty());
  got = triggers.frame(*rules, 11.5, "boyish", "neutral", carried, std::nullopt, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, actions.at("otherHeld"));
  EXPECT_TRUE(triggers.frame(*rules, 12, "boyish", "neutral", carried, std::nullopt, {}).empty());
  PetInteractionInput putDown;
  putDown.putDown = true;
  got = triggers.frame(*rules, 12.1, "boyish", "neutral", putDown, std::nullopt, {});
  ASSERT_EQ(got.size(), 1u) << "a put-down in the release frame adds no second release";
  EXPECT_EQ(got[0].name, actions.at("release"));
}

TEST(PetExpressionTriggers, TypingPauseAndTouchSuppression) {
  auto rules = triggerRules();
  const auto& around_ = rules->expressionRules.surroundings.actions;
  PetExpressionTriggers triggers;
  auto frameAt = [&](double t, bool typing, const PetInteractionInput& input = {}) {
    return triggers.frame(*rules, t, "cool-tsun", "neutral", input, around(typing), {});
  };
  EXPECT_TRUE(frameAt(0, true).empty());
  Events got = frameAt(10.5, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, around_.at("typing"));
  EXPECT_TRUE(frameAt(20, true).empty()) << "at most once per typing interval";
  EXPECT_TRUE(frameAt(21, false).empty());
  got = frameAt(24, false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, around_.at("pause"));

  // A touch in the frame suppresses every surroundings event, also "returned".
  PetSurroundingsInput back = around(false);
  back.returnedAfterSeconds = 120;
  got = triggers.frame(*rules, 30, "cool-tsun", "neutral", tap(), back, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, PetActionReason::expressionTouch);
  PetExpressionTriggers fresh;
  got = fresh.frame(*rules, 30, "cool-tsun", "neutral", {}, back, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, around_.at("returned"));
  EXPECT_TRUE(fresh.frame(*rules, 31, "cool-tsun", "neutral", {}, back, {}).empty()) << "same value: no repeat";
}

TEST(PetExpressionTriggers, SpeakingSilencesAndQuestionsWait) {
  auto rules = triggerRules();
  PetExpressionTriggers triggers;
  PetExpressionTriggers::Flags speaking;
  speaking.speaking = true;
  EXPECT_TRUE(triggers.frame(*rules, 0, "cool-tsun", "neutral", tap(), std::nullopt, speaking).empty());
  EXPECT_EQ(triggers.tapCount, 1) << "state still moves while speaking";

  // A question that is answered by a tap after it ends is not asked again.
  triggers.question = PetExpressionTriggers::Question{10, false};
  triggers.frame(*rules, 9, "cool-tsun", "neutral", tap(), around(false), {});
  EXPECT_FALSE(triggers.question->done) << "a tap during the question does not answer it";
  triggers.frame(*rules, 12, "cool-tsun", "neutral", tap(), around(false), {});
  EXPECT_TRUE(triggers.question->done);

  PetExpressionTriggers waiting;
  waiting.question = PetExpressionTriggers::Question{10, false};
  EXPECT_TRUE(waiting.frame(*rules, 14, "cool-tsun", "neutral", {}, around(false), {}).empty());
  const Events got = waiting.frame(*rules, 15, "cool-tsun", "neutral", {}, around(false), {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, rules->expressionRules.surroundings.actions.at("question"));
}

TEST(PetExpressionTriggers, QuestionEndings) {
  const std::vector<std::pair<std::string, bool>> cases = {{"Really?", true},    {"Really?\"", true}, {"本当？", true},
                                                           {"Really?」 ", true}, {"Really?.", false}, {"No", false}};
  for (const auto& [text, question] : cases) EXPECT_EQ(PetExpressionTriggers::endsInQuestion(text), question) << text;
}

TEST(PetExpressionFrameEvaluation, PlainAndEnvelopeForms) {
  auto rules = directortest::editableRules();
  PetBodyRules::Action plain;
  plain.d = 1;
  plain.channels = {{"x", "t * 2"}, {"eyes", "w"}};
  plain.stickers = PetExpressionMap{{"Param89", "0"}, {"Param93", "0.5"}};
  plain.eyeWeight = "0.3";
  rules->cache(plain.channels);
  rules->cache(*plain.stickers);
  rules->cacheText("0.3");
  auto evaluate = [](const PetExpressionFrame& frame) {
    std::map<PetSlot, double> channels;
    std::map<PetSlot, double> stickers;
    frame.channels([&](PetSlot slot, double value) { channels[slot] = value; });
    frame.stickers([&](PetSlot slot, double value) { stickers[slot] = value; });
    return std::pair{channels, stickers};
  };
  plain.compiled = rules->compileAction(plain);
  PetExpressionFrame frame = rules->evaluateAction(plain, 0.25, 1, 1);
  auto [channels, stickers] = evaluate(frame);
  EXPECT_FALSE(frame.weight) << "an eye weight alone keeps the plain form";
  EXPECT_DOUBLE_EQ(channels.at(PetLayerChannel::x), 0.5);
  EXPECT_DOUBLE_EQ(channels.at(PetLayerChannel::eyes), 1);
  EXPECT_EQ(stickers.size(), 1u) << "only stickers above 0 show";
  EXPECT_EQ(frame.eyeWeight, 0);

  PetBodyRules::Action enveloped = plain;
  enveloped.eyeWeight.reset();
  enveloped.envelope = "0.5";
  rules->cacheText("0.5");
  enveloped.compiled = rules->compileAction(enveloped);
  frame = rules->evaluateAction(enveloped, 0.25, 1, 1);
  ASSERT_TRUE(frame.weight);
  EXPECT_DOUBLE_EQ(*frame.weight, 0.5);
  EXPECT_DOUBLE_EQ(frame.eyeWeight, 0.5);
  EXPECT_DOUBLE_EQ(evaluate(frame).first.at(PetLayerChannel::eyes), 0.5);
}

}  // namespace kw
