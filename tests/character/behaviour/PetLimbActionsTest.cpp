#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "character/behaviour/PetLimbActions.h"
#include "support/json/JSON.h"
#include "tests/character/behaviour/PetBodyRulesFixture.h"

namespace kw {

namespace {

using behaviourtest::at;
using behaviourtest::erase;
using kw::JSONValue;

const char* kLimbs = R"json({
  "schemaVersion": 2,
  "meshes": {"ArmL": 12},
  "drag": {
    "timing": {"delay": 0.1, "enter": 0.2, "recatch": 0.1, "reducedRelease": 0.3, "placementDelay": 0.4,
               "release": 0.9, "fallStart": 0.05, "fallEnd": 0.3, "compressionRise": 0.05,
               "compressionFallStart": 0.1, "compressionFall": 0.2, "reboundStart": 0.35, "reboundRise": 0.1,
               "reboundFallStart": 0.5, "reboundFall": 0.2, "curveEnd": 0.8},
    "motion": {"springRange": 80, "swingDegrees": 12, "lagStiffness": 60, "lagDamping": 9, "step": 0.01,
               "residual": 0.1, "residualPeriod": 1.4},
    "layout": {"trialLiftPixels": 40, "headroomFraction": 0.5, "neutralHeightPixels": 300, "defaultLiftPixels": 20},
    "channels": {"armRaise": {"held": 2, "constant": 0.5}, "ghost": {"nothing": 3}},
    "operations": []
  },
  "actions": {
    "wave": {"duration": 1, "envelope": "bump(t, d)", "channels": {"arm": "w * 2"},
             "pre": {"ParamAngleZ": "-t"}, "post": {"ParamBodyAngleZ1": "u"}, "operations": []},
    "shrug": {"duration": 0.5, "channels": {"arm": "w * 2", "flip": "1 / (t - 0.25)"}, "pre": {}, "post": {}}
  }
})json";

std::string outcome(const JSONValue& document) {
  try {
    PetLimbActions limbs(kw::writeJSON(document));
    return "loaded";
  } catch (const PetBodyExpression::Failure& failure) {
    return failure.message();
  } catch (const PetDecodingError& error) {
    return "decoding at " + error.path();
  }
}

TEST(PetLimbActions, LoadsChecksAndSharesFormulas) {
  PetLimbActions limbs(kLimbs);
  EXPECT_EQ(limbs.rules().schemaVersion, 2);
  EXPECT_EQ(limbs.json(), kLimbs);
  EXPECT_EQ(limbs.expressions().count("w * 2"), 1u);
  EXPECT_EQ(limbs.expressions().size(), 5u);

  const struct {
    const char* name;
    std::function<void(JSONValue&)> apply;
    const char* message;
  } mutations[] = {
      {"schema 3", [](JSONValue& d) { at(d, "schemaVersion") = 3; }, "Unsupported limb schema"},
      {"schema 3 and broken drag",
       [](JSONValue& d) {
         at(d, "schemaVersion") = 3;
         erase(d, "drag/motion");
       },
       "decoding at drag.motion"},
      {"no actions", [](JSONValue& d) { erase(d, "actions"); }, "decoding at actions"},
      {"duration 0", [](JSONValue& d) { at(d, "actions/wave/duration") = 0; },
       "Invalid limb duration or non-body parameter"},
      {"duration negative", [](JSONValue& d) { at(d, "actions/wave/duration") = -0.5; },
       "Invalid limb duration or non-body parameter"},
      {"arm parameter before the update", [](JSONValue& d) { at(d, "actions/wave/pre/ParamArmLA") = "1"; },
       "Invalid limb duration or non-body parameter"},
      {"arm parameter as a channel", [](JSONValue& d) { at(d, "actions/wave/channels/ParamArmLA") = "1"; }, "loaded"},
      {"channel as number", [](JSONValue& d) { at(d, "actions/wave/channels/arm") = 2; },
       "decoding at actions.wave.channels.arm"},
      {"bad formula", [](JSONValue& d) { at(d, "actions/wave/envelope") = "bell(t)"; }, "Wrong arity for bell"},
      {"spring step 0", [](JSONValue& d) { at(d, "drag/motion/step") = 0; }, "Invalid drag motion"},
      {"spring range 0", [](JSONValue& d) { at(d, "drag/motion/springRange") = 0; }, "Invalid drag motion"},
  };
  for (const auto& m : mutations) {
    SCOPED_TRACE(m.name);
    JSONValue document = kw::parseJSON(kLimbs);
    m.apply(document);
    EXPECT_EQ(outcome(document), m.message);
  }
}

TEST(PetLimbActions, EvaluatesClipsInsideTheirTime) {
  PetLimbActions limbs(kLimbs);
  auto pose = limbs.evaluate("wave", 0.5);
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->name, "wave");
  EXPECT_DOUBLE_EQ(pose->channels.at("arm"), 2);  // envelope bump(0.5, 1) = 1 is w
  EXPECT_DOUBLE_EQ(pose->pre.at("ParamAngleZ"), -0.5);
  EXPECT_DOUBLE_EQ(pose->post.at("ParamBodyAngleZ1"), 0.5);

  EXPECT_TRUE(limbs.evaluate("wave", 1));  // the end itself plays
  EXPECT_FALSE(limbs.evaluate("wave", 1.0001));
  EXPECT_FALSE(limbs.evaluate("wave", -0.001));
  EXPECT_FALSE(limbs.evaluate("wave", std::nan("")));
  EXPECT_FALSE(limbs.evaluate("wave", INFINITY));
  EXPECT_FALSE(limbs.evaluate("jump", 0.1));
  auto start = limbs.evaluate("wave", -0.0);
  ASSERT_TRUE(start);
  EXPECT_FALSE(std::signbit(start->pre.at("ParamAngleZ")));  // -0 is stored as +0

  auto shrug = limbs.evaluate("shrug", 0.1);
  ASSERT_TRUE(shrug);
  EXPECT_DOUBLE_EQ(shrug->channels.at("arm"), 2);  // no envelope: w = 1
  try {
    limbs.evaluate("shrug", 0.25);
    FAIL() << "a division by zero must fail";
  } catch (const PetBodyExpression::Failure& failure) {
    EXPECT_EQ(failure.message(), "Non-finite limb channel: shrug");
  }
}

TEST(PetDragLimbRules, PoseIsTheWeightedSumOfDragValues) {
  PetLimbActions limbs(kLimbs);
  const auto& drag = limbs.rules().drag;
  EXPECT_FALSE(drag.pose(std::nullopt));
  auto pose = drag.pose(std::map<std::string, double>{{"held", 1}, {"constant", 7}});
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->name, "drag");
  EXPECT_DOUBLE_EQ(pose->channels.at("armRaise"), 2.5);
  EXPECT_DOUBLE_EQ(pose->channels.at("ghost"), 0);
  EXPECT_TRUE(pose->pre.empty() && pose->post.empty());
}

}  // namespace

}  // namespace kw
