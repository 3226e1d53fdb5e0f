#include <gtest/gtest.h>

#include <algorithm>

#include "DirectorFixture.h"
#include "character/behaviour/PetBodyRandom.h"
#include "character/director/PetCompiledSpeech.h"

namespace kw {

namespace {

PetSpeechPlanRules planRules() {
  PetSpeechPlanRules rules = directortest::shippedRules()->speechPlan;
  rules.duration["minimum"] = 0.6;
  rules.duration["perCharacter"] = 0.12;
  return rules;
}

PetSpeechSegment segment(std::string text, std::string mood = "neutral") {
  PetSpeechSegment s;
  s.text = std::move(text);
  s.mood = std::move(mood);
  return s;
}

std::vector<std::string> names(const PetCompiledSpeech& plan) {
  std::vector<std::string> out;
  for (const auto& action : plan.queue) out.push_back(action.name);
  return out;
}

bool has(const PetCompiledSpeech& plan, const std::string& name) {
  const auto list = names(plan);
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

TEST(PetCompiledSpeech, SpeechLength) {
  const auto rules = planRules();
  struct Case {
    PetSpeechSegment segment;
    double length;
  };
  PetSpeechSegment withEnvelope = segment("hello");
  withEnvelope.envelope = std::vector<double>(90, 0.0);
  withEnvelope.duration = 9;
  PetSpeechSegment withDuration = segment("hello");
  withDuration.duration = 2.5;
  const std::vector<Case> cases = {
      {segment("abcdefghij"), 1.2}, {segment("abc"), 0.6}, {withEnvelope, 1.5}, {withDuration, 2.5}};
  for (const auto& c : cases) {
    PetBodyRandom random("s");
    PetCompiledSpeech plan(rules, c.segment, 1.0 / 60, 10, 0.2, "cool-tsun", "medium", random, true, true);
    EXPECT_DOUBLE_EQ(plan.begin, 10.2) << c.segment.text;
    EXPECT_NEAR(plan.end - plan.begin, c.length, 1e-12) << c.segment.text;
  }
}

TEST(PetCompiledSpeech, SilentEnvelopeStillDrawsTiltCountAndGaze) {
  auto rules = planRules();
  PetSpeechSegment silent = segment("hello");
  silent.envelope = std::vector<double>(60, 0.0);
  PetBodyRandom random("s");
  PetCompiledSpeech plan(rules, silent, 1.0 / 60, 0, 0, "cool-tsun", "medium", random, false, false);
  EXPECT_FALSE(has(plan, "speechNod"));
  EXPECT_FALSE(has(plan, "speechTilt"));
  // Draws: the tilt count, the first shift interval (the one-second speech
  // has no room for a shift), then the aside gaze.
  PetBodyRandom replay("s");
  replay.next();
  replay.next();
  const double gazeDraw = replay.next();
  EXPECT_EQ(plan.asideGaze, gazeDraw < rules.aside.at("awayChance") ? "away" : "down");
  EXPECT_EQ(random.state(), replay.state());
}

TEST(PetCompiledSpeech, BeatsTiltEverySecondAndPausesSnapBlinks) {
  auto rules = planRules();
  rules.tiltEvery = {2, 2};
  rules.prominence["smoothRadius"] = 0.01;
  rules.prominence["minimumSpacing"] = 0.1;
  rules.shiftInterval = {100, 100};
  // Four loud bumps separated by silence: four beats, a pause after each.
  std::vector<double> envelope;
  for (int bump = 0; bump < 4; ++bump) {
    for (int i = 0; i < 20; ++i) envelope.push_back(i >= 5 && i < 10 ? (i == 7 ? 1.0 : 0.6) : 0.0);
  }
  PetSpeechSegment s = segment("ab，cd。");
  s.envelope = envelope;
  PetBodyRandom random("beats");
  PetCompiledSpeech plan(rules, s, 0.05, 0, 0, "cool-tsun", "medium", random, false, true);
  std::vector<std::string> beatNames;
  for (const auto& action : plan.queue) {
    if (action.name == "speechNod" || action.name == "speechTilt") beatNames.push_back(action.name);
  }
  EXPECT_EQ(beatNames, (std::vector<std::string>{"speechNod", "speechTilt", "speechNod", "speechTilt"}));
  std::vector<double> blinks;
  for (const auto& action : plan.queue) {
    if (action.name == "speechPauseBlink") blinks.push_back(action.at);
  }
  ASSERT_EQ(blinks.size(), 2u);
  for (std::size_t i = 1; i < plan.queue.size(); ++i) EXPECT_LE(plan.queue[i - 1].at, plan.queue[i].at);
  // L = 4 s; the quiet runs between bumps are pauses with midpoints at
  // 0.875, 1.875, 2.875 and (the run reaching the end) 3.775 s. The comma's
  // estimate (2 s) snaps to 1.875, the full stop's (4 s) to 3.775.
  const double offset = rules.curves.at("speechPauseBlink").offset;
  EXPECT_NEAR(blinks[0] - offset, 1.875, 1e-9);
  EXPECT_NEAR(blinks[1] - offset, 3.775, 1e-9);
}

TEST(PetCompiledSpeech, EndingsAndMiddleSegments) {
  const auto rules = planRules();
  PetBodyRandom random("end");
  PetCompiledSpeech middle(rules, segment("hello there"), 1.0 / 60, 0, 0.2, "cool-tsun", "medium", random, true, false);
  EXPECT_EQ(middle.release, middle.end);
  EXPECT_EQ(middle.hold, 0);
  EXPECT_FALSE(has(middle, "speechEndBlink"));
  for (const auto& action : middle.queue) EXPECT_EQ(action.until, std::optional<double>(middle.end)) << action.name;
  EXPECT_EQ(middle.queue.front().name, "speechInhale");
  EXPECT_EQ(middle.queue.front().at, 0) << "the inhale starts at the turn, before the audio";

  PetCompiledSpeech ordinary(rules, segment("hello there"), 1.0 / 60, 0, 0, "cool-tsun", "medium", random, false, true);
  EXPECT_GE(ordinary.hold, rules.hold[0]);
  EXPECT_LE(ordinary.hold, rules.hold[1]);
  EXPECT_DOUBLE_EQ(ordinary.release, ordinary.end + ordinary.hold + rules.releaseDuration);

  const std::string pricklyMood = rules.pricklyMoods.front();
  PetSpeechSegment pricklyAside = segment("hmph", pricklyMood);
  pricklyAside.aside = true;
  PetCompiledSpeech prickly(rules, pricklyAside, 1.0 / 60, 0, 0, "cool-tsun", "medium", random, false, true);
  EXPECT_TRUE(prickly.prickly);
  EXPECT_TRUE(has(prickly, "speechTurnAway"));
  EXPECT_DOUBLE_EQ(prickly.release, prickly.end + rules.curves.at("speechTurnAway").d);

  PetSpeechSegment aside = segment("by the way");
  aside.aside = true;
  PetCompiledSpeech asidePlan(rules, aside, 1.0 / 60, 0, 0, "cool-tsun", "medium", random, true, true);
  EXPECT_TRUE(has(asidePlan, "speechPeek"));
  EXPECT_DOUBLE_EQ(asidePlan.release, asidePlan.end + rules.aside.at("tail"));
  for (const auto& action : asidePlan.queue) {
    if (action.name != "speechPeek") {
      EXPECT_EQ(action.channels.count("look"), 0u) << action.name;
    }
  }
}

TEST(PetCompiledSpeech, PlaceholdersAreWrittenAsNumbers) {
  EXPECT_EQ(PetCompiledSpeech::numberText(1), "1.0");
  EXPECT_EQ(PetCompiledSpeech::numberText(0.35), "0.35");
  EXPECT_EQ(PetCompiledSpeech::numberText(1e-05), "1e-05");
  EXPECT_EQ(PetCompiledSpeech::numberText(-2.5), "-2.5");
  const auto rules = planRules();
  PetBodyRandom random("p");
  PetCompiledSpeech plan(rules, segment("hi"), 1.0 / 60, 0, 0, "cool-tsun", "medium", random, true, true);
  for (const auto& action : plan.queue) {
    for (const auto& [channel, text] : action.channels) EXPECT_EQ(text.find('$'), std::string::npos) << text;
  }
}

}  // namespace kw
