#include <gtest/gtest.h>

#include <cmath>

#include "DirectorFixture.h"

namespace kw {

namespace {

// Probe actions and reactions with constant channels, long enough to still
// play when the frames below look at them. The persona leans its head to
// one side and the intensity makes the action weight differ from 1, so that
// both show in the pose.
std::shared_ptr<PetBodyRules> probeRules() {
  static const std::shared_ptr<PetBodyRules> rules = directortest::rulesWith([](kw::JSONValue::Object& document) {
    (*document.at("intensity").mutableObject())["medium"] = kw::JSONValue(1.4);
    for (auto& entry : *document.at("personas").mutableArray()) {
      auto& persona = (*entry.mutableArray())[1];
      (*persona.mutableObject())["base"] = kw::parseJSON(R"({"x": 4})");
    }
    auto& actions = *document.at("actions").mutableObject();
    auto& reactions = *document.at("reactions").mutableObject();
    auto action = [&](const char* name, const char* channels) {
      actions[name] = kw::parseJSON(std::string(R"({"d": 100, "channels": )") + channels + "}");
    };
    auto reaction = [&](const char* name, const char* channels) {
      reactions[name] =
          kw::parseJSON(std::string(R"({"d": 100, "by": {"cool-tsun": {"channels": )") + channels + "}}}");
    };
    action("probeEyes", R"({"eyes": "0.5"})");
    action("probeMouth", R"({"mouth": "0.1"})");
    action("probeX", R"({"x": "2"})");
    action("probeWinkLow", R"({"wink": "0.3"})");
    action("probeWinkHigh", R"({"wink": "0.6"})");
    reaction("probeReactEyes", R"({"eyes": "0.5"})");
    reaction("probeReactX", R"({"x": "2"})");
    reaction("probeReactToYou", R"({"toYou": "1"})");
    reaction("probeReactWink", R"({"wink": "0.5"})");
  });
  return rules;
}

enum class Look { eyeRatio, rightEyeRatio, mouthDelta, headDelta, headAtZero, eyesOnUser };

struct Case {
  const char* name;
  bool still;
  std::vector<const char*> started;
  Look look;
  double expected;  // for headDelta: a multiple of the running action weight when `weighted`
  bool weighted = false;
};

}  // namespace

// How running actions, reactions and the interaction layer combine into the
// action layer, seen in the pose: the same director is run with and without
// the probes, and the difference is the probes' share. Openness multiplies,
// face keys add without the action weight, body channels add with it; the
// wink of running actions takes the largest, a reaction's wink goes beside
// the layer; while still, running actions play nothing, reactions leave the
// body alone and their "toYou" only turns the eyes ("look").
TEST(PetIdleDirectorActionLayer, CombinationTable) {
  const auto rules = probeRules();
  const double weight =
      rules->energy.at(rules->findMood("neutral")->energy).amp *
      (rules->engine.actionAmpBase + rules->engine.actionAmpIntensity * rules->intensity.at("medium"));
  const std::vector<Case> cases = {
      {"running eyes multiply", false, {"probeEyes", "probeEyes"}, Look::eyeRatio, 0.25},
      {"running and reaction eyes multiply", false, {"probeEyes", "probeReactEyes"}, Look::eyeRatio, 0.25},
      {"face keys add unweighted", false, {"probeMouth", "probeMouth"}, Look::mouthDelta, 0.2},
      {"running body channel is weighted", false, {"probeX"}, Look::headDelta, 2, true},
      {"reaction body channel is not", false, {"probeReactX"}, Look::headDelta, 2},
      {"running winks take the largest", false, {"probeWinkLow", "probeWinkHigh"}, Look::rightEyeRatio, 0.4},
      {"a reaction wink closes the right eye", false, {"probeReactWink"}, Look::rightEyeRatio, 0.5},
      {"toYou faces the user", false, {"probeReactToYou"}, Look::headAtZero, 0},
      {"still: running actions play nothing", true, {"probeX", "probeEyes"}, Look::headDelta, 0},
      {"still: running eyes play nothing", true, {"probeEyes"}, Look::eyeRatio, 1},
      {"still: reactions leave the body", true, {"probeReactX"}, Look::headDelta, 0},
      {"still: reaction eyes still apply", true, {"probeReactEyes"}, Look::eyeRatio, 0.5},
      {"still: toYou only turns the eyes", true, {"probeReactToYou"}, Look::eyesOnUser, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto with = directortest::director(rules);
    auto without = directortest::director(rules);
    PetIdleOutput a, b;
    for (auto* d : {with.get(), without.get()}) {
      d->setQuiet(true);
      d->setStill(c.still);
      d->frame(0, 1 / 30.0, {});
      PetIdleDirectorProbe::eyes(*d).nextBlink = 1e9;
    }
    for (const char* name : c.started) with->react(name, 0.1, 1);
    for (int i = 1; i <= 90; ++i) {
      a = with->frame(i / 30.0, 1 / 30.0, {});
      b = without->frame(i / 30.0, 1 / 30.0, {});
    }
    auto pre = [](const PetIdleOutput& out, const char* key) { return out.pre.at(key); };
    switch (c.look) {
      case Look::eyeRatio:
        EXPECT_NEAR(pre(a, "ParamEyeLOpen") / pre(b, "ParamEyeLOpen"), c.expected, 1e-9);
        break;
      case Look::rightEyeRatio:
        EXPECT_NEAR(pre(a, "ParamEyeLOpen"), pre(b, "ParamEyeLOpen"), 1e-12);
        EXPECT_NEAR(pre(a, "ParamEyeROpen") / pre(b, "ParamEyeROpen"), c.expected, 1e-9);
        break;
      case Look::mouthDelta:
        EXPECT_NEAR(pre(a, "ParamMouthForm") - pre(b, "ParamMouthForm"), c.expected, 1e-9);
        break;
      case Look::headDelta:
        EXPECT_NEAR(pre(a, "ParamAngleX") - pre(b, "ParamAngleX"), c.expected * (c.weighted ? weight : 1), 1e-9);
        break;
      case Look::headAtZero:
        EXPECT_EQ(pre(a, "ParamAngleX"), 0);
        EXPECT_NE(pre(b, "ParamAngleX"), 0);
        break;
      case Look::eyesOnUser:
        EXPECT_EQ(pre(a, "ParamAngleX"), pre(b, "ParamAngleX"));
        EXPECT_NE(pre(a, "ParamEyeBallX"), pre(b, "ParamEyeBallX"));
        EXPECT_DOUBLE_EQ(pre(a, "ParamEyeBallX"), std::clamp(-pre(a, "ParamAngleX") / rules->eyeDegrees, -1.0, 1.0));
        break;
    }
  }
}

}  // namespace kw
