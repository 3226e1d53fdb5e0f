#include <gtest/gtest.h>

#include <cmath>

#include "DirectorFixture.h"

namespace kw {

using directortest::director;
using directortest::shippedRules;

namespace {

// A scripted 300-frame run: idle, a tap, a headpat, typing surroundings and
// a short planned reply, so that every part of the frame takes part.
std::string scriptedRun(const std::string& seed) {
  auto d = director(shippedRules(), seed);
  std::string all;
  const double dt = 1.0 / 30.0;
  for (int i = 0; i < 300; ++i) {
    const double t = i * dt;
    PetInteractionInput input;
    if (i == 40) input.tapped = true;
    if (i >= 80 && i < 120) input.headpat = true;
    if (i == 120) input.headpat = false;
    if (i >= 150) {
      PetSurroundingsInput around;
      around.typing = i < 220;
      around.idleSeconds = 1;
      around.hour = 14;
      around.face = {100, 100};
      around.workPoint = PetPoint{400, 300};
      d->setSurroundings(around);
    }
    if (i == 230) {
      PetSpeechRequest request;
      request.text = "Hmm... okay, sure!";
      request.startAt = t;
      request.audioDelay = 0.1;
      request.envelope = std::vector<double>(60, 0.4);
      d->planSpeech(request);
    }
    all += directortest::trace(d->frame(t, dt, input));
    all += '\n';
    for (const auto& event : d->takeBodyEvents())
      all += kw::writeJSON(kw::JSONValue(event.fields())) + event.event + "\n";
  }
  return all;
}

}  // namespace

TEST(PetIdleDirectorRun, SameSeedReplaysAndAnotherSeedDiffers) {
  const std::string first = scriptedRun("native-idle");
  EXPECT_EQ(first, scriptedRun("native-idle"));
  EXPECT_NE(first, scriptedRun("another-seed"));
}

TEST(PetIdleDirectorRun, OutputValuesAreFiniteAndClamped) {
  auto d = director();
  const auto& engine = shippedRules()->engine;
  for (int i = 0; i < 600; ++i) {
    PetInteractionInput input;
    if (i % 97 == 5) input.tapped = true;
    const PetIdleOutput out = d->frame(i / 60.0, 1 / 60.0, input);
    for (const auto* map : {&out.pre, &out.post, &out.postAdd, &out.physicsInput, &out.reshapes, &out.meshStickers}) {
      for (const auto& [key, value] : map->toMap()) ASSERT_TRUE(std::isfinite(value)) << key << " at frame " << i;
    }
    EXPECT_LE(std::fabs(out.pre.at("ParamAngleX")), engine.angleMax);
    EXPECT_GE(out.pre.at("ParamEyeLOpen"), 0);
    EXPECT_LE(out.pre.at("ParamEyeLOpen"), 1);
  }
}

TEST(PetIdleDirectorRun, ConstructionDrawsAndFallbackEvent) {
  auto rules = shippedRules();
  auto a = std::make_unique<PetIdleDirector>(rules, "nobody", "neutral", "medium", "native-idle");
  auto b = std::make_unique<PetIdleDirector>(rules, "cool-tsun", "neutral", "medium", "native-idle");
  EXPECT_EQ(a->persona(), "cool-tsun");
  ASSERT_EQ(a->bodyEvents().size(), 1u);
  EXPECT_EQ(a->bodyEvents()[0].event, "pet.state");
  EXPECT_EQ(a->bodyEvents()[0].reason, std::optional<std::string>("fallback"));
  EXPECT_EQ(a->bodyEvents()[0].mode, std::optional<std::string>("cool-tsun"));
  EXPECT_EQ(a->bodyEvents()[0].stage, std::optional<std::string>("neutral:medium"));
  ASSERT_EQ(b->bodyEvents().size(), 1u);
  EXPECT_FALSE(b->bodyEvents()[0].reason);
  // The same seed gives the same first draws; the director's own generator
  // has advanced exactly twice (the blink, then the first action).
  EXPECT_EQ(a->eyes().nextBlink, b->eyes().nextBlink);
  EXPECT_EQ(a->actions().nextAction, b->actions().nextAction);
  std::uint32_t state = PetBodyRandom::seedHash("native-idle");
  const auto& blink = rules->tempo.at(rules->findMood("neutral")->tempo).blink;
  const double expectedBlink = blink[0] + (blink[1] - blink[0]) * PetBodyRandom::step(state);
  const double expectedAction =
      rules->engine.actionStart + rules->engine.actionStartSpread * PetBodyRandom::step(state);
  EXPECT_DOUBLE_EQ(b->eyes().nextBlink, expectedBlink);
  EXPECT_DOUBLE_EQ(b->actions().nextAction, expectedAction);
  EXPECT_EQ(b->streams().own, state);
}

TEST(PetIdleDirectorRun, BaseMoodIsKeptUnvalidated) {
  auto d = std::make_unique<PetIdleDirector>(shippedRules(), "cool-tsun", "unknown-mood", "medium", "s",
                                             std::vector<PetIdleDirector::Event>{}, -1, std::nullopt,
                                             std::string("made-up"));
  EXPECT_EQ(d->moodName(), "neutral");
  EXPECT_EQ(d->personaAndMood().bodyMood, "made-up");
  EXPECT_EQ(d->bodyEvents()[0].stage, std::optional<std::string>("made-up:medium"));
}

TEST(PetIdleDirectorRun, ScriptedConstructionEventsStartAsActions) {
  std::vector<PetIdleDirector::ActionEvent> started;
  auto d = std::make_unique<PetIdleDirector>(
      shippedRules(), "cool-tsun", "neutral", "medium", "s",
      std::vector<PetIdleDirector::Event>{{"nod", 2, std::nullopt}, {"not-an-action", 3, std::nullopt}}, -1,
      std::nullopt, std::nullopt, [&](const PetIdleDirector::ActionEvent& e) { started.push_back(e); });
  ASSERT_EQ(d->actions().active.size(), 1u);
  EXPECT_EQ(d->actions().active[0].name, "nod");
  EXPECT_EQ(d->actions().active[0].reason, PetActionReason::scripted);
  EXPECT_EQ(d->actions().active[0].side, 1);
  EXPECT_EQ(d->actions().events.size(), 2u);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].t, 2);
}

}  // namespace kw
