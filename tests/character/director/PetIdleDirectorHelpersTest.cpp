#include <gtest/gtest.h>

#include <cmath>

#include "DirectorFixture.h"

namespace kw {

using directortest::director;
using directortest::editableRules;

TEST(PetIdleDirectorHelpers, FaceTargetDownMouthAndGain) {
  auto rules = editableRules();
  rules->engine.downMouth = 0.5;
  rules->engine.downEyes = 0.25;
  rules->engine.downBlush = 0.1;
  PetBodyRules::PersonaFace pf;
  pf.eyes = -0.2;
  pf.mouth = 0.4;
  pf.open = 0.3;
  pf.blushAtYou = 0.2;
  PetBodyRules::Face face;
  face.mouth = -0.2;
  face.brow = 0.3;
  face.open = 0.1;
  face.asym = 0.4;
  face.shimmer = 0.5;
  face.eyes = 0.1;
  auto down = PetIdleDirector::faceTarget(*rules, pf, face, 1, 1);
  EXPECT_EQ(down.values.size(), 10u);
  EXPECT_DOUBLE_EQ(down.at("mouth"), -0.2 + 0.4 * 0.5);
  EXPECT_DOUBLE_EQ(down.at("open"), 0.1) << "a down mouth drops the persona's open";
  EXPECT_DOUBLE_EQ(down.at("eyes"), 1 - (1 - (0.1 + 0.25 * -0.2)));
  EXPECT_DOUBLE_EQ(down.at("blush"), 0.1 * 0.2);

  face.mouth = 0;
  auto level = PetIdleDirector::faceTarget(*rules, pf, face, 2, 1);
  EXPECT_DOUBLE_EQ(level.at("open"), 0.3 + 2 * 0.1);
  EXPECT_DOUBLE_EQ(level.at("brow"), 0.6);
  EXPECT_DOUBLE_EQ(level.at("asym"), 0.4) << "asym and shimmer scale by at most 1";
  EXPECT_DOUBLE_EQ(level.at("shimmer"), 0.5);
  EXPECT_GE(level.at("eyes"), 0);
  EXPECT_LE(level.at("eyes"), 1);
}

TEST(PetIdleDirectorHelpers, PickWalksPositiveWeights) {
  auto d = director();
  for (int i = 0; i < 200; ++i) EXPECT_NE(d->pick({{"a", 0}, {"b", 2}, {"c", 1}}), "a");
  const std::uint32_t before = d->streams().own;
  EXPECT_EQ(d->pick({{"a", 1}}), "a");
  EXPECT_NE(d->streams().own, before);
  const std::uint32_t beforeEmpty = d->streams().own;
  EXPECT_EQ(d->pick(std::vector<std::pair<std::string, double>>{}), "");
  EXPECT_NE(d->streams().own, beforeEmpty) << "an empty list still advances the generator";
}

TEST(PetIdleDirectorHelpers, HabitYieldsToOpposingMood) {
  auto rules = editableRules();
  rules->engine.habitYield = 0.5;
  rules->engine.habitScale = 0.4;
  rules->engine.gainMax = 10;
  rules->intensity["medium"] = 1;
  auto& persona = rules->personaEntries[0].value;  // cool-tsun
  ASSERT_EQ(rules->personaEntries[0].name, "cool-tsun");
  persona.gain = 1;
  persona.warmGain.reset();
  persona.base = {{"lean", 0.3}};
  auto& neutral = const_cast<PetBodyRules::Mood&>(*rules->findMood("neutral"));
  struct Case {
    std::optional<double> push;
    double habit;
  };
  for (const Case& c : {Case{-0.2, 0.225}, Case{0.2, 0.3}, Case{std::nullopt, 0.3}}) {
    neutral.p.erase("lean");
    if (c.push) neutral.p["lean"] = *c.push;
    auto d = director(rules);
    EXPECT_NEAR(d->habit("lean"), c.habit, 1e-12);
  }
}

TEST(PetIdleDirectorHelpers, MinimalBodyTargetAndGainCap) {
  auto rules = editableRules();
  auto d = director(rules);
  d->setMinimal(true);
  const auto target = d->bodyTarget();
  for (const char* key : {"x", "y", "z", "lean", "turn", "slump", "nodOff"}) EXPECT_EQ(target.at(key), 0) << key;
  const auto& neutral = *rules->findMood("neutral");
  EXPECT_EQ(target.at("amp"), rules->energy.at(neutral.energy).amp);
  EXPECT_EQ(target.at("sway"), rules->tempo.at(neutral.tempo).sway);

  rules->intensity["medium"] = 1000;
  auto loud = director(rules);
  EXPECT_EQ(loud->gain(), rules->engine.gainMax);
}

TEST(PetIdleDirectorHelpers, MixAndQuietRange) {
  auto rules = editableRules();
  auto& neutral = const_cast<PetBodyRules::Mood&>(*rules->findMood("neutral"));
  neutral.gazeEntries = {{"away", 0.2}};
  neutral.gazeLocked = false;
  rules->personaEntries[0].value.soft = 1;
  auto d = director(rules);
  auto mix = d->mix();
  ASSERT_EQ(mix.size(), 2u);
  EXPECT_EQ(mix[0], (std::pair<std::string, double>{"away", 0.2})) << "a zero extra is still added";
  EXPECT_EQ(mix[1].first, "you");

  neutral.gazeLocked = true;
  auto locked = director(rules);
  EXPECT_EQ(locked->mix().size(), 1u);

  neutral.rate = 2;
  const auto halved = director(rules)->quietRange();
  neutral.rate = 0;
  const auto plain = director(rules)->quietRange();
  EXPECT_DOUBLE_EQ(halved[0] * 2, plain[0]);
  EXPECT_DOUBLE_EQ(halved[1] * 2, plain[1]);

  auto quiet = director(rules);
  PetBodyRandom replay("native-idle:bursts");
  quiet->quietTime(1);
  replay.next();
  replay.next();
  EXPECT_EQ(quiet->streams().schedule.state(), replay.state()) << "quietTime draws twice";
}

TEST(PetIdleDirectorHelpers, PushVariesOnlyIdleActions) {
  auto d = director();
  const auto& rules = *directortest::shippedRules();
  const double base = rules.actions.at("nod").d;
  for (PetActionReason reason : {PetActionReason::interaction, PetActionReason::scripted, PetActionReason::speech,
                                 PetActionReason::expressionTouch}) {
    const std::uint32_t before = d->streams().variation.state();
    EXPECT_EQ(d->push("nod", 0, 1, reason, nullptr), base) << petActionReasonName(reason);
    EXPECT_EQ(d->streams().variation.state(), before) << petActionReasonName(reason);
  }
  const double total = d->push("nod", 0, 1, PetActionReason::commonPool, nullptr);
  EXPECT_TRUE(d->actions().active.back().varied);
  EXPECT_DOUBLE_EQ(total, d->actions().active.back().d + rules.actionVariation.overshootDuration);
  EXPECT_DOUBLE_EQ(*d->bodyEvents().back().durationMs, total * 1000);

  auto limited = editableRules();
  limited->bursts.recentCount = 3;
  auto r = director(limited);
  for (const char* name : {"nod", "glance", "shrug", "wink"}) r->push(name, 0, 1, PetActionReason::scripted, nullptr);
  EXPECT_EQ(r->actions().recent, (std::vector<std::string_view>{"glance", "shrug", "wink"}));
}

TEST(PetIdleOutputMapping, FacingMirrors) {
  const auto rules = directortest::shippedRules();
  const PetOutputNames names{rules->slots.parameters, rules->slots.reshapes, rules->slots.meshStickers};
  PetIdleOutput empty(names);
  const PetIdleOutput left = empty.mapped(true);
  EXPECT_EQ(left.pre.size(), 3u);
  EXPECT_EQ(left.post.size(), 2u);
  EXPECT_EQ(left.physicsInput.size(), 2u);

  PetIdleOutput out(names);
  for (const auto& [key, value] :
       {std::pair{"ParamAngleX", 5.0}, {"ParamAngleY", 3.0}, {"ParamEyeLOpen", 0.2}, {"ParamEyeROpen", 0.9}}) {
    out.pre.set(key, value);
  }
  out.post.set("ParamBodyAngleX", 2);
  out.post.set("ParamBodyAngleY", 1);
  const PetIdleOutput l = out.mapped(true);
  EXPECT_EQ(l.pre.at("ParamAngleX"), -5);
  EXPECT_EQ(l.pre.at("ParamAngleY"), 3);
  EXPECT_EQ(l.pre.at("ParamEyeLOpen"), 0.2);
  EXPECT_EQ(l.post.at("ParamBodyAngleX"), -2);
  EXPECT_EQ(l.post.at("ParamBodyAngleY"), 1);
  const PetIdleOutput r = out.mapped(false);
  EXPECT_EQ(r.pre.at("ParamAngleX"), 5);
  EXPECT_EQ(r.pre.at("ParamEyeLOpen"), 0.9);
  EXPECT_EQ(r.pre.at("ParamEyeROpen"), 0.2);
  EXPECT_EQ(r.mapped(false).pre.at("ParamEyeLOpen"), 0.2);

  PetIdleOutput one(names);
  one.pre.set("ParamEyeLOpen", 0.4);
  const PetIdleOutput swapped = one.mapped(false);
  EXPECT_EQ(swapped.pre.count("ParamEyeLOpen"), 0u);
  EXPECT_EQ(swapped.pre.at("ParamEyeROpen"), 0.4);
}

}  // namespace kw
