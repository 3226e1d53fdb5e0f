// Beats, reaction poses, the doze and the composition of behaviours.
#include <gtest/gtest.h>

#include "character/view/PetBehaviorValue.h"
#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

std::set<std::string> beatNames(PetRendererProbe& probe) {
  std::set<std::string> names;
  for (const auto& [name, start] : probe.beats()) names.insert(name);
  return names;
}

TEST(PetBehaviorValue, EasesAndContinuesFromWhereItIsWhenRetargeted) {
  PetBehaviorValue smooth{0, 0, 0, 0.35, true};
  smooth.set(1, 10, 1);
  EXPECT_DOUBLE_EQ(smooth.value(10.5, false), 0.5);
  EXPECT_DOUBLE_EQ(smooth.value(10.5, true), 1);  // reduced motion: at the target at once
  EXPECT_DOUBLE_EQ(smooth.value(9, false), 0);    // before the start
  // The same target again does not restart the transition.
  smooth.set(1, 10.5, 1);
  EXPECT_DOUBLE_EQ(smooth.started, 10);
  // A new target starts from the value shown.
  smooth.set(0, 10.5, 2);
  EXPECT_DOUBLE_EQ(smooth.from, 0.5);
  PetBehaviorValue easeOut{1, 1, 0, 0.35, false};
  easeOut.set(-1, 0, 1);
  EXPECT_DOUBLE_EQ(easeOut.value(0.5, false), 1 - 2 * (1 - 0.125));
}

TEST(PetRendererBehaviors, BeatsExcludeEachOtherAndReportThemselves) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->playBeat("hmph");
  f.executor.advance(seconds(0.3));
  view->playBeat("coax_glance");
  EXPECT_EQ(beatNames(probe), (std::set<std::string>{"coax_glance"}));
  const auto reactions = f.delivered("pet.reaction");  // delivered at the next flush
  EXPECT_TRUE(reactions.empty());
  probe.flush();
  ASSERT_EQ(f.delivered("pet.reaction").size(), 2u);
  EXPECT_EQ(f.delivered("pet.reaction")[1].kind, "coax_glance");
  EXPECT_DOUBLE_EQ(*f.delivered("pet.reaction")[1].durationMs, 350);
  // Beats end by themselves.
  f.executor.advance(seconds(0.36));
  probe.updateBehaviors();
  EXPECT_TRUE(probe.beats().empty());
}

TEST(PetRendererBehaviors, AnInterruptedDozeWakesFromWhereItWas) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->playBeat("doze");
  f.executor.advance(seconds(3.5));
  probe.updateBehaviors();
  const PetDozePose atInterrupt = probe.currentDoze();
  EXPECT_NEAR(atInterrupt.y, -22, 1.6);
  view->playBeat("doze_interrupt");
  EXPECT_EQ(beatNames(probe), (std::set<std::string>{"doze_interrupt"}));
  EXPECT_EQ(probe.interruptedDoze(), atInterrupt);
  probe.updateBehaviors();
  EXPECT_EQ(probe.currentDoze(), PetRendererCurves::dozeRecovery(0, atInterrupt));
  // The blank stare shows while it starts out of the doze.
  EXPECT_DOUBLE_EQ(probe.behaviorParameters().at("Param67"), 1);
}

TEST(PetRendererBehaviors, ARulesReactionWinsOverABeatOfTheSameName) {
  // The shipped rules have no reaction "squint": a beat.
  {
    ViewFixture f;
    auto view = f.make();
    PetRendererProbe probe(*view);
    view->playBeat("squint");
    EXPECT_EQ(beatNames(probe), (std::set<std::string>{"squint"}));
  }
  // Rules that make "squint" a reaction take it from the view.
  ViewFixture f;
  auto& reactions = *f.rule("reactions").mutableObject();
  reactions["squint"] = reactions.at("tap");
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->playBeat("squint");
  EXPECT_TRUE(probe.beats().empty());
  probe.flush();
  EXPECT_TRUE(f.delivered("pet.reaction").empty());
  f.frame(*view);
  EXPECT_EQ(probe.director()->runningReactions(), std::vector<std::string>{"squint"});
}

TEST(PetRendererBehaviors, MotionOffAndAwaySilenceBeats) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setMotionEnabled(false);
  view->playBeat("anger");
  EXPECT_TRUE(probe.beats().empty());
  probe.updateBehaviors();
  EXPECT_TRUE(probe.behaviorParameters().empty());
  EXPECT_TRUE(probe.behaviorPostParameters().empty());
  view->setMotionEnabled(true);

  view->playBeat("anger");
  view->setUserAway(true);  // clears every behaviour
  EXPECT_TRUE(probe.beats().empty());
  view->playBeat("squint");
  EXPECT_TRUE(probe.beats().empty());
  // Only "wake" passes while away; it is a reaction of the shipped rules.
  view->playBeat("wake");
  f.frame(*view);
  EXPECT_EQ(probe.director()->runningReactions(), std::vector<std::string>{"wake"});
  // A beat already running is not evaluated while away.
  probe.beats()["anger"] = 0;
  probe.updateBehaviors();
  EXPECT_FALSE(probe.behaviorParameters().count("Param69"));
}

TEST(PetRendererBehaviors, ReducedMotionKeepsTheFaceAndDropsTheHead) {
  struct Case {
    const char* beat;
    const char* key;
    bool reducedKeeps;
  };
  const Case cases[] = {{"hmph", "ParamEyeLOpen", true},
                        {"coax_glance", "ParamEyeBallX", true},
                        {"coax_nod", "ParamAngleY", false},
                        {"squint", "Param66", true},
                        {"squint", "ParamAngleX", false}};
  for (const Case& c : cases) {
    for (bool reduced : {false, true}) {
      SCOPED_TRACE(std::string(c.beat) + (reduced ? " reduced" : ""));
      ViewFixture f;
      f.host.reduce = reduced;
      auto view = f.make();
      PetRendererProbe probe(*view);
      view->playBeat(c.beat);
      f.executor.advance(seconds(0.1));
      probe.updateBehaviors();
      // Eye openness is a factor (1 leaves it), the rest are offsets.
      const double rest = std::string(c.key).find("Open") != std::string::npos ? 1 : 0;
      auto it = probe.behaviorParameters().find(c.key);
      const bool moved = it != probe.behaviorParameters().end() && it->second != rest;
      EXPECT_EQ(moved, !reduced || c.reducedKeeps);
    }
  }
}

TEST(PetRendererBehaviors, SlowBlinkLowersTheHeadWithinItsLimit) {
  const std::pair<std::optional<float>, double> cases[] = {{-29.0f, -30}, {4.0f, 2}, {std::nullopt, -8}};
  for (const auto& [shown, expected] : cases) {
    ViewFixture f;
    auto view = f.make();
    PetRendererProbe probe(*view);
    probe.currentParameters().erase("ParamAngleY");
    if (shown) probe.currentParameters()["ParamAngleY"] = *shown;
    view->setReaction("slow_blink");
    EXPECT_DOUBLE_EQ(probe.reactionPose()->find("headTarget")->number("y", 99), expected);
    EXPECT_FLOAT_EQ(probe.poseDuration(), 0.38f);
    probe.flush();
    EXPECT_DOUBLE_EQ(*f.delivered("pet.reaction").at(0).durationMs, 700);
  }
}

TEST(PetRendererBehaviors, ReactionPoseNeedsItsPresencePose) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setReaction("proud");  // no manifest: nothing to show
  EXPECT_FALSE(probe.reactionPose());
  view->setReaction("wave");  // not a reaction pose
  EXPECT_FALSE(probe.reactionPose());
  view->setReaction("greet_back");
  EXPECT_TRUE(probe.reactionPose());
  view->setReaction(std::nullopt);
  EXPECT_FALSE(probe.reactionPose());
  probe.flush();
  EXPECT_EQ(f.delivered("pet.reaction").size(), 1u);
}

TEST(PetRendererBehaviors, CompositionScalesEyesAddsAnglesAndRaisesStickers) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  probe.behaviorParameters() = {
      {"ParamEyeLOpen", 1.5}, {"ParamEyeROpen", 0.55}, {"ParamAngleX", 3}, {"Param67", 0.4}, {"Param81", 0.9}};
  const PetParameterMap composed =
      probe.composedBehavior({{"ParamEyeLOpen", 0.9f}, {"ParamAngleX", 2}, {"Param67", 0.7f}});
  EXPECT_FLOAT_EQ(composed.at("ParamEyeLOpen"), 1);      // capped
  EXPECT_FLOAT_EQ(composed.at("ParamEyeROpen"), 0.55f);  // no base: 1 × factor
  EXPECT_FLOAT_EQ(composed.at("ParamAngleX"), 5);
  EXPECT_FLOAT_EQ(composed.at("Param67"), 0.7f);
  EXPECT_FLOAT_EQ(composed.at("Param81"), 0.9f);
}

TEST(PetRendererBehaviors, BehaviourSnapshotListsBeatsAndRunningReactions) {
  ViewFixture f;
  auto view = f.make();
  view->playBeat("squint");
  view->playBeat("tap");  // a reaction of the rules
  view->setCoaxTurn(0.5);
  f.frame(*view);
  const JSONValue behavior = view->diagnostics().at("behavior");
  EXPECT_EQ(behavior.list("beats"), (JSONValue::Array{"squint", "tap"}));
  EXPECT_EQ(*behavior.find("coaxTurn"), JSONValue(0.5));
  EXPECT_TRUE(behavior.find("placement")->isNull());
  EXPECT_TRUE(behavior.find("composedCoreParams")->isObject());
}

}  // namespace
}  // namespace kw::viewtest
