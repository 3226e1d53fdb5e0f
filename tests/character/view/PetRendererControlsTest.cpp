// The application's controls of the character view.
#include <gtest/gtest.h>

#include <cmath>

#include "character/behaviour/PetBodyExpression.h"
#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

TEST(PetRendererControls, ExpressionInputsMergeUntilTheNextFrame) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  NativePetExpressionInput first;
  first.headpat = true;
  first.tapped = true;
  NativePetExpressionInput second;
  second.putDown = true;
  second.returnedAfterSeconds = 12;
  view->receiveExpression(first);
  view->receiveExpression(second);
  EXPECT_EQ(probe.pending().headpat, true);
  EXPECT_TRUE(probe.pending().tapped);
  EXPECT_TRUE(probe.pending().putDown);
  EXPECT_EQ(probe.pending().returnedAfterSeconds, 12);
  f.frame(*view);
  EXPECT_FALSE(probe.pending().headpat);
  EXPECT_FALSE(probe.pending().tapped);
}

TEST(PetRendererControls, ATapEndsADoze) {
  for (bool dozing : {false, true}) {
    SCOPED_TRACE(dozing);
    ViewFixture f;
    auto view = f.make();
    PetRendererProbe probe(*view);
    if (dozing) {
      view->playBeat("doze");
      f.executor.advance(seconds(2));
      probe.updateBehaviors();
      ASSERT_NE(probe.currentDoze(), PetDozePose{});
    }
    view->playBeat("touch");  // a tap
    EXPECT_TRUE(probe.pending().tapped);
    EXPECT_EQ(probe.pending().dozing, dozing ? std::optional<bool>(true) : std::nullopt);
    EXPECT_TRUE(probe.beats().empty());
    EXPECT_EQ(probe.currentDoze(), PetDozePose{});
  }
}

// What the view asks the model to draw in its next frame: the parameters
// it sets, before and after the model's own update.
std::map<std::string, double> drawnParameters(ViewFixture& f, PetRenderer& view) {
  std::map<std::string, double> drawn;
  for (const RigCall& call : f.callsOfFrame(view)) {
    if (call.name == "setParameter" || call.name == "setPostParameter" || call.name == "addPostParameter") {
      drawn[call.name + " " + call.id] = call.values.at(0);
    }
  }
  return drawn;
}

// Dozing off while the user is away shuts the eyes, bows the head and dims
// the whole character; two taps wake it (as the application gives them, or
// as a click on the viewer does), and then nothing of that is left: it draws
// what a character that never dozed draws at the same pose.
TEST(PetRendererControls, WakingFromADozeLeavesNothingOfIt) {
  const std::map<std::string, double> pose{
      {"ParamAngleX", 4}, {"ParamAngleY", -2}, {"ParamEyeLOpen", 0.9}, {"ParamEyeROpen", 0.9}, {"ParamMouthForm", 0.2}};
  auto run = [&](bool doze, bool tapAsBeat) {
    ViewFixture f;
    auto view = f.make();
    view->setIdleOverrideForTesting(pose);
    f.frame(*view);
    if (doze) {
      view->playBeat("doze");
      for (int i = 0; i < 120; ++i) f.frame(*view);
      view->setUserAway(true);
    }
    for (int i = 0; i < 120; ++i) f.frame(*view);
    if (doze) {
      EXPECT_EQ(drawnParameters(f, *view).at("setParameter Param101"), 1);
    }
    for (int tap = 0; tap < 2; ++tap) {
      if (tapAsBeat) {
        view->playBeat("touch");
      } else {
        NativePetExpressionInput input;
        input.tapped = true;
        view->receiveExpression(input);
      }
      for (int i = 0; i < 40; ++i) f.frame(*view);
    }
    for (int i = 0; i < 120; ++i) f.frame(*view);
    // The application saying again that the user is away changes nothing.
    if (doze) view->setUserAway(true);
    return drawnParameters(f, *view);
  };
  for (bool tapAsBeat : {false, true}) {
    SCOPED_TRACE(tapAsBeat ? "a touch beat" : "a tap input");
    const auto woken = run(true, tapAsBeat);
    ASSERT_EQ(woken.count("setParameter Param101"), 1u);
    EXPECT_EQ(woken.at("setParameter Param101"), 0) << "still dimmed";
    EXPECT_EQ(woken, run(false, tapAsBeat));
  }
}

TEST(PetRendererControls, ComingBackPlaysWakeOnlyAfterAShortAbsence) {
  const std::pair<double, bool> cases[] = {{120, true}, {200, false}, {180, true}};
  for (const auto& [absence, wakes] : cases) {
    SCOPED_TRACE(absence);
    ViewFixture f;
    f.rule("expressionRules.surroundings.away") = 180.0;
    auto view = f.make();
    PetRendererProbe probe(*view);
    view->setUserAway(true);
    NativePetExpressionInput back;
    back.returnedAfterSeconds = absence;
    view->receiveExpression(back);
    view->setUserAway(false);
    f.frame(*view);
    const auto running = probe.director()->runningReactions();
    EXPECT_EQ(std::find(running.begin(), running.end(), "wake") != running.end(), wakes);
  }
}

TEST(PetRendererControls, PlacementLeansBySideAndCorner) {
  struct Case {
    const char* placement;
    double body, tilt, drop, eyeLoss;
  };
  const Case cases[] = {{"corner_left", -10, 0, -5, 0.09999999999999998},
                        {"left", -14, 3, 0, 0},
                        {"right", 14, -3, 0, 0},
                        {"corner_right", 10, 0, -5, 0.09999999999999998}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement);
    ViewFixture f;
    auto view = f.make();
    PetRendererProbe probe(*view);
    view->setPlacement(std::string(c.placement));
    auto& values = probe.placementValues();
    EXPECT_EQ(values.at("ParamBodyAngleZ1").target, c.body);
    EXPECT_EQ(values.at("ParamAngleZ").target, c.tilt);
    EXPECT_EQ(values.at("ParamAngleY").target, c.drop);
    EXPECT_EQ(values.at("eyeLoss").target, c.eyeLoss);
    EXPECT_EQ(values.at("ParamBodyAngleZ1").duration, 0.6);
    // It shows after physics once it has eased in.
    f.executor.advance(seconds(0.6));
    probe.updateBehaviors();
    EXPECT_NEAR(probe.behaviorPostParameters().at("ParamBodyAngleZ1"), c.body, 1e-9);
  }
  // A name outside the four clears the placement and eases back to 0.
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setPlacement("right");
  view->setPlacement("middle");
  EXPECT_FALSE(probe.placement());
  for (const auto& [key, value] : probe.placementValues()) EXPECT_EQ(value.target, 0) << key;
  // The leans that moved ease back over 0.6 s.
  EXPECT_EQ(probe.placementValues().at("ParamBodyAngleZ1").from, 0);  // had not moved yet: same instant
  EXPECT_EQ(probe.placementValues().at("ParamBodyAngleZ1").duration, 0.6);
}

TEST(PetRendererControls, PlacementWaitsUntilTheCharacterHasSettledAfterADrag) {
  ViewFixture f;
  JSONValue limbs = parseJSON(*f.limbs);
  (*limbs.mutableObject())["drag"].mutableObject()->at("timing").mutableObject()->at("placementDelay") = 0.5;
  f.limbs = writeJSON(limbs);
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setDragging(true);
  view->setDragging(false);
  f.executor.advance(seconds(0.2));
  view->setPlacement("left");
  EXPECT_FALSE(probe.placement());
  // The first frame at or after 0.5 s applies it.
  f.frame(*view, 0.2);
  EXPECT_FALSE(probe.placement());
  f.frame(*view, 0.1);
  EXPECT_EQ(probe.placement(), "left");
}

TEST(PetRendererControls, CoaxTurnIsClampedAndIgnoredWhileAway) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setCoaxTurn(1.7);
  EXPECT_EQ(probe.coaxTurn(), 1.0);
  EXPECT_EQ(probe.coaxBlend().target, 1.0);
  EXPECT_EQ(probe.coaxBlend().duration, 0.35);
  view->setCoaxTurn(std::nullopt);
  EXPECT_FALSE(probe.coaxTurn());
  EXPECT_EQ(probe.coaxBlend().target, 0.0);
  EXPECT_EQ(probe.coaxBlend().duration, 1.0);
  view->setUserAway(true);
  view->setCoaxTurn(0.5);
  EXPECT_FALSE(probe.coaxTurn());
}

TEST(PetRendererControls, ThinkingKeepsItsFirstStartAndTimesOut) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setThinking(true);
  const double started = *probe.thinkingSince();
  f.executor.advance(seconds(1));
  view->setThinking(true);
  EXPECT_EQ(probe.thinkingSince(), started);
  f.executor.advance(seconds(24));
  probe.updateBehaviors();
  EXPECT_FALSE(probe.thinkingSince());
}

TEST(PetRendererControls, FirstPersonaRebuildsTheDirectorLaterOnesBlend) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setMood("warm", "medium");
  f.events.clear();
  PetViewDirector* first = probe.director();
  view->setRelationshipStyle(std::nullopt);
  EXPECT_NE(probe.director(), first);
  EXPECT_EQ(probe.director()->persona(), "cool-tsun");
  EXPECT_EQ(probe.director()->mood(), "warm");
  EXPECT_TRUE(f.delivered("pet.transition").empty());
  view->setRelationshipStyle("boyish");
  PetViewDirector* second = probe.director();
  view->setRelationshipStyle("amaenbo");
  EXPECT_EQ(probe.director(), second);
  EXPECT_EQ(probe.director()->persona(), "amaenbo");
  probe.flush();
  EXPECT_EQ(f.delivered("pet.transition").size(), 2u);
}

TEST(PetRendererControls, SpeechPlanning) {
  ViewFixture f;
  auto view = f.make();
  view->setMood("playful", "medium");
  EXPECT_EQ(view->speechPlanGap(), *f.rules.find("speechPlan")->find("duration")->find("gap")->number());
  NativePetSpeechSegment segment;
  segment.text = "Hello there.";
  segment.duration = 1.2;
  view->planSpeech({segment}, 0.1, view->speechPlanGap());
  // A segment without a mood speaks with the view's mood: the face the
  // plan shows once it plays.
  for (int i = 0; i < 30; ++i) f.frame(*view);
  const auto speech = f.delivered("pet.speech");
  ASSERT_FALSE(speech.empty());
  EXPECT_EQ(speech[0].status, "start");
  EXPECT_EQ(speech[0].kind, "playful");
  // The director's own checks come through unchanged.
  EXPECT_THROW(view->planSpeech({segment}, -1, std::nullopt), PetBodyExpression::Failure);

  ViewFixture broken;
  broken.rules = JSONValue::object({});
  auto empty = broken.make();
  EXPECT_FALSE(empty->speechPlanGap());
  try {
    empty->planSpeech({segment}, 0, std::nullopt);
    ADD_FAILURE();
  } catch (const PetBodyExpression::Failure& failure) {
    EXPECT_EQ(failure.message(), "Pet body rules are unavailable");
  }
}

TEST(PetRendererControls, SpeechLevelIsClamped) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  const std::pair<float, float> cases[] = {{1.4f, 1}, {-0.2f, 0}, {NAN, 0}, {0.3f, 0.3f}};
  for (const auto& [level, stored] : cases) {
    view->setSpeechLevel(level);
    EXPECT_EQ(probe.lip(), stored);
  }
}

TEST(PetRendererControls, FacingTurnsWithHysteresis) {
  ViewFixture f;
  f.host.screen = {0, 0, 1000, 800};
  f.host.origin = {350, 100};  // the view's centre at 500: the middle
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->viewDidMoveToWindow();
  ASSERT_TRUE(f.host.moveObserver);
  // The view's centre is the origin plus 150.
  const std::pair<double, bool> path[] = {{530, false}, {550, true}, {470, true}, {450, false}, {520, false}};
  for (const auto& [centre, left] : path) {
    SCOPED_TRACE(centre);
    f.host.moveWindow({centre - 150, 100});
    EXPECT_EQ(probe.facesLeft(), left);
  }
  // A turn is seen: the pose eases over 0.6 s.
  f.host.moveWindow({700 - 150, 100});
  EXPECT_FLOAT_EQ(probe.poseDuration(), 0.6f);
  // After shutdown the window no longer turns the character.
  view->shutdown();
  EXPECT_FALSE(f.host.moveObserver);
}

TEST(PetRendererControls, CursorFollowingNeedsAFreeCharacter) {
  ViewFixture f;
  auto view = f.make();
  // A pointer on the character's face, and frames long enough for the
  // director to take it up.
  view->setCursorOverrideForTesting(NativePoint{490 + 180, 200 + 300});
  for (int i = 0; i < 120; ++i) f.frame(*view);
  f.callsOfFrame(*view);
  const RigCall following = f.rig.named("setFocus").back();
  EXPECT_EQ(f.rig.named("setFocusHeadEnabled").back().values[0], 1.0);
  f.host.childWindow = true;  // a bubble is up
  f.callsOfFrame(*view);
  EXPECT_EQ(f.rig.named("setFocus").back().values[0], 0.0);
  EXPECT_FLOAT_EQ(f.rig.named("setFocus").back().values[3],
                  static_cast<float>(*f.rules.find("cursor")->find("release")->number()));
  (void)following;
  f.host.childWindow = false;
  view->playBeat("squint");
  f.callsOfFrame(*view);
  EXPECT_EQ(f.rig.named("setFocusHeadEnabled").back().values[0], 0.0);
}

}  // namespace
}  // namespace kw::viewtest
