// Held poses, the idle target and the blend between them.
#include <gtest/gtest.h>

#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

constexpr const char* kManifest = R"({"presence": {
  "proud": {"headTarget": {"x": 2, "y": 2, "z": 3}, "transitionMs": 0,
            "entries": [{"id": "ParamMouthForm", "value": 0.5}, {"id": "ParamMouthOpenY", "value": 1},
                        {"id": "Param65", "value": 1}, {"id": 7, "value": 1}, {"id": "ParamEyeBallY"}]},
  "warm": {"headTarget": {"y": -5}},
  "observing": {"headTarget": {"x": "left"}, "entries": [{"id": "ParamMouthForm", "value": 0.2}, 3]}}})";

TEST(PetRendererPose, EyeOpennessOfAHeldPoseFollowsMoodAndIntensity) {
  struct Case {
    const char* mood;
    const char* intensity;
    float eyes;
    float breath;
  };
  const Case cases[] = {{"neutral", "medium", 0.8f, 0.16f},
                        {"curious", "vivid", 1.0f, 0.42f},
                        {"guarded", "vivid", 0.648f, 0.42f},
                        {"warm", "soft", 0.905f, 0.08f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mood) + ":" + c.intensity);
    ViewFixture f;
    auto view = f.make();
    view->setMood(c.mood, c.intensity);
    view->setReaction("greet_back");
    PetRendererProbe probe(*view);
    EXPECT_NEAR(probe.targetParameters().at("ParamEyeLOpen"), c.eyes, 1e-6);
    EXPECT_NEAR(probe.targetParameters().at("ParamEyeROpen"), c.eyes, 1e-6);
    EXPECT_FLOAT_EQ(probe.targetParameters().at("Breath"), c.breath);
  }
}

TEST(PetRendererPose, PresencePoseBecomesTargets) {
  ViewFixture f;
  f.manifest = kManifest;
  auto view = f.make();
  PetRendererProbe probe(*view);
  auto& target = probe.targetParameters();

  view->setReaction("proud");
  EXPECT_FLOAT_EQ(target.at("ParamAngleY"), 0.8f);   // the head never tips further up
  EXPECT_FLOAT_EQ(target.at("ParamAngleX"), 2 + 6);  // authored facing right, turned to the user
  EXPECT_FLOAT_EQ(target.at("ParamAngleZ"), 3);
  EXPECT_FLOAT_EQ(target.at("ParamMouthForm"), 0.5f);
  EXPECT_FALSE(target.count("ParamMouthOpenY"));  // the mouth is the speech's
  EXPECT_FLOAT_EQ(target.at("Param65"), 0);       // expressions are cleared
  EXPECT_FLOAT_EQ(target.at("Param101"), 0);
  EXPECT_FLOAT_EQ(target.at("ParamEyeBallX"), 0.3f);
  EXPECT_FLOAT_EQ(target.at("ParamBodyAngleZ1"), 0);
  // transitionMs 0 completes with the first step of at least 0.001 s.
  f.frame(*view, 0.001);
  EXPECT_FLOAT_EQ(probe.currentParameters().at("ParamMouthForm"), 0.5f);

  view->setReaction("soften");
  EXPECT_FLOAT_EQ(target.at("ParamAngleY"), -5);
  EXPECT_FLOAT_EQ(probe.poseDuration(), 0.22f);

  // A head target with a member that is not a number counts as missing;
  // entries with a member that is not an object are all dropped.
  view->setReaction("look_away");
  EXPECT_FLOAT_EQ(target.at("ParamAngleX"), 6);
  EXPECT_FLOAT_EQ(target.at("ParamAngleY"), 0);
  EXPECT_FALSE(target.count("ParamMouthForm"));

  // Facing left turns the other way.
  probe.facesLeft() = true;
  view->setReaction("look_away");
  EXPECT_FLOAT_EQ(target.at("ParamAngleX"), -6);
  EXPECT_FLOAT_EQ(target.at("ParamEyeBallX"), -0.3f);
}

TEST(PetRendererPose, AwayPoseShutsTheEyesAndDimsTheCharacter) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    ViewFixture f;
    f.host.reduce = reduced;
    auto view = f.make();
    PetRendererProbe probe(*view);
    view->setUserAway(true);
    EXPECT_TRUE(probe.poseOverride());
    EXPECT_FLOAT_EQ(probe.targetParameters().at("ParamAngleY"), -18);
    EXPECT_FLOAT_EQ(probe.targetParameters().at("ParamEyeLOpen"), 0);
    EXPECT_FLOAT_EQ(probe.targetParameters().at("Param101"), 1);
    EXPECT_FLOAT_EQ(probe.poseDuration(), reduced ? 0.001f : 0.6f);
  }
}

TEST(PetRendererPose, BlendEasesOutAndReturnsToTheLiveTarget) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setIdleOverrideForTesting(std::map<std::string, double>{{"ParamAngleX", 10}, {"ParamMouthForm", 1}});
  f.frame(*view);
  EXPECT_FLOAT_EQ(probe.currentParameters().at("ParamAngleX"), 10);  // following: a copy
  view->setUserAway(true);
  f.frame(*view, 0.3);  // half of 0.6 s: eased 1 − 0.5³
  EXPECT_NEAR(probe.currentParameters().at("ParamAngleX"), 10 + (0 - 10) * 0.875, 1e-5);
  EXPECT_NEAR(probe.currentParameters().at("Param101"), 0.875, 1e-5);  // the away flag eases too
  f.frame(*view, 0.3);
  EXPECT_FLOAT_EQ(probe.currentParameters().at("ParamAngleX"), 0);
  // Back: 0.22 s from the held pose to the live target.
  view->setUserAway(false);
  f.frame(*view, 0.11);
  EXPECT_NEAR(probe.currentParameters().at("ParamAngleX"), 10 * 0.875, 1e-4);
  f.frame(*view, 0.11);
  f.frame(*view, 0.01);
  EXPECT_FLOAT_EQ(probe.currentParameters().at("ParamAngleX"), 10);
}

TEST(PetRendererPose, MoodReachesTheDirectorOnlyWhenItExists) {
  {
    ViewFixture f;
    auto view = f.make();
    view->setMood("no-such-mood", "vivid");
    PetRendererProbe probe(*view);
    EXPECT_EQ(probe.mood(), "neutral");
    EXPECT_EQ(probe.intensity(), "vivid");
    // The change is logged by the director.
    ASSERT_FALSE(f.delivered("pet.state").empty());
  }
  {
    ViewFixture f;
    f.limbs.reset();
    f.rules = JSONValue::object({});
    auto view = f.make();
    view->setMood("warm", "strong");
    PetRendererProbe probe(*view);
    EXPECT_EQ(probe.mood(), "neutral");
    EXPECT_EQ(probe.intensity(), "medium");
  }
}

TEST(PetRendererPose, IdleTargetAlwaysHasTheAwayFlag) {
  ViewFixture f;
  auto view = f.make();
  EXPECT_EQ(PetRendererProbe(*view).idleParameters().count("Param101"), 1u);
  view->setIdleOverrideForTesting(std::map<std::string, double>{{"Param101", 0.5}});
  EXPECT_FLOAT_EQ(PetRendererProbe(*view).idleParameters().at("Param101"), 0.5f);
}

}  // namespace
}  // namespace kw::viewtest
