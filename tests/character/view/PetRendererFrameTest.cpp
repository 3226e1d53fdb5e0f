// One frame of the character view as the bridge sees it, and the frame
// timer with its rate.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

std::vector<std::string> callNames(const std::vector<RigCall>& calls) {
  std::vector<std::string> names;
  for (const RigCall& call : calls) {
    if (names.empty() || names.back() != call.name) names.push_back(call.name);
  }
  return names;
}

TEST(PetRendererFrame, OneFrameCallsTheBridgeInItsFixedOrder) {
  ViewFixture f;
  auto view = f.make();
  f.frame(*view);
  const auto calls = f.callsOfFrame(*view);
  const std::vector<std::string> names = callNames(calls);
  // Limb frame, director flag, clear, face mesh, physics, parameters,
  // after-physics values, focus, lip, draw.
  const std::vector<std::string> expectedOrder{"setLimbMeshFrame", "setIdleDirector",     "clearParameters",
                                               "setFaceMeshFrame", "setPhysicsInput",     "setParameter",
                                               "addPostParameter", "setFocusHeadEnabled", "setFocus",
                                               "setLip",           "frameOffscreen"};
  EXPECT_EQ(names, expectedOrder);
  EXPECT_EQ(calls.front().id, "");                                  // the limb frame starts cleared
  EXPECT_EQ(f.rig.named("setIdleDirector").back().values[0], 1.0);  // the director drives
  EXPECT_EQ(f.rig.named("setFaceMeshFrame").back().values.size(), 20u);
  // Body angles never go in as plain parameters: they come after physics.
  for (const auto& [id, value] : f.rig.values("setParameter")) EXPECT_FALSE(id.starts_with("ParamBodyAngle")) << id;
  EXPECT_TRUE(f.rig.values("addPostParameter").count("ParamBodyAngleZ1"));
  // The pixels follow the backing scale.
  const RigCall draw = f.rig.named("frameOffscreen").back();
  EXPECT_EQ(draw.values[0], 300);
  EXPECT_EQ(draw.values[1], 400);
  EXPECT_FLOAT_EQ(draw.values[2], 1.0f / 60);
  f.host.scale = 2;
  f.callsOfFrame(*view);
  EXPECT_EQ(f.rig.named("frameOffscreen").back().values[0], 600);
}

TEST(PetRendererFrame, ParametersAreTheBlendedPoseWithBehaviourLaidOver) {
  ViewFixture f;
  auto view = f.make();
  view->setIdleOverrideForTesting(std::map<std::string, double>{
      {"ParamAngleX", 4}, {"ParamEyeLOpen", 0.9}, {"ParamEyeROpen", 0.8}, {"ParamBodyAngleZ1", 2}});
  f.frame(*view);
  f.callsOfFrame(*view);
  const auto params = f.rig.values("setParameter");
  EXPECT_FLOAT_EQ(params.at("ParamAngleX"), 4);
  // Facing right the director's eyes are exchanged.
  EXPECT_FLOAT_EQ(params.at("ParamEyeLOpen"), 0.8f);
  EXPECT_FLOAT_EQ(params.at("ParamEyeROpen"), 0.9f);
  EXPECT_FLOAT_EQ(params.at("Param101"), 0);
  // Idle: body angles are added after physics, and the director's own
  // after-physics additions are left out under the override.
  EXPECT_FLOAT_EQ(f.rig.values("addPostParameter").at("ParamBodyAngleZ1"), 2);
  EXPECT_TRUE(f.rig.named("setPostParameter").empty());

  // Facing left mirrors the turn and the lean.
  PetRendererProbe(*view).facesLeft() = true;
  f.frame(*view);
  f.callsOfFrame(*view);
  EXPECT_FLOAT_EQ(f.rig.values("setParameter").at("ParamAngleX"), -4);
  EXPECT_FLOAT_EQ(f.rig.values("addPostParameter").at("ParamBodyAngleZ1"), -2);
}

TEST(PetRendererFrame, HeldPoseSetsBodyAnglesAndDropsTheDirectorsAdditions) {
  ViewFixture f;
  auto view = f.make();
  f.frame(*view);
  auto idle = f.callsOfFrame(*view);
  ASSERT_FALSE(f.rig.named("addPostParameter").empty());
  view->setUserAway(true);
  f.callsOfFrame(*view);
  EXPECT_EQ(f.rig.named("setIdleDirector").back().values[0], 0.0);
  EXPECT_TRUE(f.rig.named("addPostParameter").empty());
  const auto post = f.rig.values("setPostParameter");
  EXPECT_TRUE(post.count("ParamBodyAngleZ1"));
}

TEST(PetRendererFrame, MouthAndHeadSettleInTheFrameMap) {
  ViewFixture f;
  auto view = f.make();
  view->setIdleOverrideForTesting(std::map<std::string, double>{{"ParamMouthOpenY", 0.7}, {"ParamAngleY", 12}});
  f.frame(*view);
  f.callsOfFrame(*view);
  EXPECT_FLOAT_EQ(f.rig.values("setParameter").at("ParamMouthOpenY"), 0.7f);
  // Speech drives the mouth through the lip level instead.
  view->setSpeechActive(true);
  view->setSpeechLevel(0.4f);
  f.callsOfFrame(*view);
  EXPECT_FALSE(f.rig.values("setParameter").count("ParamMouthOpenY"));
  EXPECT_FLOAT_EQ(f.rig.named("setLip").back().values[0], 0.4f);
  view->setSpeechActive(false);
  view->setSpeechLevel(0);
  // A reaction pose caps the head: blending from 12 towards the pose, the
  // first frame would still look up.
  view->setReaction("greet_back");
  f.callsOfFrame(*view, 0.01);
  EXPECT_FLOAT_EQ(f.rig.values("setParameter").at("ParamAngleY"), 0.8f);
}

TEST(PetRendererFrame, ExpressionFlagsAreSeenByExactlyOneFrame) {
  ViewFixture f;
  auto view = f.make();
  view->setSurroundings(false, 3, 14, std::nullopt);
  f.frame(*view);
  NativePetExpressionInput tap;
  tap.tapped = true;
  tap.returnedAfterSeconds = 40;
  view->receiveExpression(tap);
  PetRendererProbe probe(*view);
  f.frame(*view);
  auto seen = probe.director()->surroundings();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->tapped, true);
  EXPECT_EQ(seen->returnedAfterSeconds, 40);
  EXPECT_EQ(seen->hour, 14);
  f.frame(*view);
  seen = probe.director()->surroundings();
  EXPECT_EQ(seen->tapped, false);
  EXPECT_FALSE(seen->returnedAfterSeconds);
}

TEST(PetRendererFrame, QuickPointerCountsOnlyNearTheCharacter) {
  ViewFixture f;
  auto view = f.make();
  view->setSurroundings(false, 0, 10, std::nullopt);
  PetRendererProbe probe(*view);
  const NativeRect model = view->modelFrame();
  const double padding = *f.rules.find("cursor")->find("padding")->number();
  auto pass = [&](double viewY) {
    view->setCursorOverrideForTesting(NativePoint{490 + model.midX(), 200 + viewY});
    f.frame(*view);
    // 30 points in 1/60 s: 1800 points per second.
    view->setCursorOverrideForTesting(NativePoint{490 + model.midX() + 30, 200 + viewY});
    f.frame(*view);
    return probe.director()->surroundings()->cursorPassedQuickly == true;
  };
  EXPECT_TRUE(pass(model.midY()));
  EXPECT_FALSE(pass(model.y + model.height + padding + 1));
}

TEST(PetRendererFrame, FrameStepIsClampedAfterAPause) {
  ViewFixture f;
  f.timer = true;
  auto view = f.make();
  view->setRenderFPS(30);
  f.executor.advance(seconds(0.1));
  PetRendererProbe probe(*view);
  const double before = probe.idleTime();
  // The process stalls for five seconds: the late tick runs once and
  // moves 0.08 s, and the timer keeps its rhythm without a burst.
  f.clock.advance(seconds(5));
  f.executor.runUntilIdle();
  EXPECT_NEAR(probe.idleTime() - before, 0.08, 1e-9);
  EXPECT_EQ(view->frameCount(), 4);  // 3 before the stall, 1 after
  f.executor.advance(seconds(0.1));
  EXPECT_EQ(view->frameCount(), 7);
}

TEST(PetRendererFrame, HiddenViewRunsNoTimerAndDrawsNothing) {
  ViewFixture f;
  f.timer = true;
  auto view = f.make();
  view->setVisible(false);
  EXPECT_EQ(f.executor.pendingTimers(), 0u);
  view->renderFrame(0.016f, true);
  f.executor.advance(std::chrono::seconds(1));
  EXPECT_EQ(view->frameCount(), 0);
  EXPECT_TRUE(f.rig.named("frameOffscreen").empty());
  view->setVisible(true);
  f.executor.advance(std::chrono::seconds(1));
  EXPECT_EQ(view->frameCount(), 60);
}

TEST(PetRendererFrame, FixedRates) {
  ViewFixture f;
  f.timer = true;
  auto view = f.make();
  PetRendererProbe probe(*view);
  const std::pair<int, int> cases[] = {{24, 30}, {31, 60}, {0, 30}, {500, 60}};
  for (const auto& [requested, rate] : cases) {
    SCOPED_TRACE(requested);
    f.events.clear();
    view->setRenderFPS(requested);
    EXPECT_EQ(view->fps(), rate);
    // The same rate again changes nothing, not even the timer's rhythm.
    view->setRenderFPS(requested);
    probe.flush();
    const auto changes = f.delivered("pet.frame_rate");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, "fps:" + std::to_string(rate));
    EXPECT_EQ(changes[0].level, "debug");
    const std::int64_t before = view->frameCount();
    f.executor.advance(std::chrono::seconds(1));
    EXPECT_EQ(view->frameCount() - before, rate);
  }
  // A fixed rate ends adaptive control.
  view->setAdaptiveRendering();
  EXPECT_EQ(view->fps(), 30);
  view->setRenderFPS(31);
  EXPECT_FALSE(view->adaptive());
  EXPECT_EQ(view->fps(), 60);
}

TEST(PetRendererFrame, AdaptiveRates) {
  struct Case {
    const char* name;
    std::function<void(PetRenderer&, PetRendererProbe&, ViewFixture&)> setUp;
    int rate;
    // The rules' "active" rate: where it is the resting one, neither the
    // springs nor the director's own motion can raise the view's rate, so
    // the base rate shows alone.
    int active = 30;
  };
  const Case cases[] = {
      {"at rest", [](PetRenderer&, PetRendererProbe&, ViewFixture&) {}, 30},
      {"user away", [](PetRenderer& v, PetRendererProbe&, ViewFixture&) { v.setUserAway(true); }, 15},
      {"dozing",
       [](PetRenderer& v, PetRendererProbe&, ViewFixture&) {
         v.playBeat("doze");
         v.updateFrameBudget();  // as the next frame does
       },
       15},
      {"interacting", [](PetRenderer& v, PetRendererProbe&, ViewFixture&) { v.setInteracting(true); }, 60},
      {"speaking", [](PetRenderer& v, PetRendererProbe&, ViewFixture&) { v.setSpeechLevel(0.2f); }, 60},
      {"fast spring",
       [](PetRenderer& v, PetRendererProbe& p, ViewFixture&) {
         p.dragSpringVelocity()[1] = 3;
         v.updateFrameBudget();
       },
       60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.timer = true;
    f.rule("frameRate") = JSONValue::object({{"rest", 30}, {"active", c.active}, {"velocity", 2}});
    auto view = f.make();
    PetRendererProbe probe(*view);
    view->setAdaptiveRendering();
    // The body settles from its first pose at first, quickly enough for the
    // director to ask for more frames for a moment.
    f.executor.advance(std::chrono::seconds(2));
    ASSERT_EQ(view->fps(), 30);
    probe.flush();
    f.events.clear();
    c.setUp(*view, probe, f);
    probe.flush();
    EXPECT_EQ(view->fps(), c.rate);
    EXPECT_TRUE(view->adaptive());
    // One change, straight to the new rate.
    const auto changes = f.delivered("pet.frame_rate");
    ASSERT_EQ(changes.size(), c.rate == 30 ? 0u : 1u);
    if (c.rate != 30) {
      EXPECT_EQ(changes[0].kind, "fps:" + std::to_string(c.rate));
    }
    const std::int64_t before = view->frameCount();
    f.executor.advance(std::chrono::seconds(2));
    // The rate holds while nothing can raise it; a spring slows down.
    if (c.active == 30) {
      EXPECT_EQ(view->frameCount() - before, 2 * c.rate);
    }
  }
}

// Eleven idle minutes on the view's own timer: the idle life never changes
// the adaptive rate, so the timer keeps its rhythm at the rest rate. A drag
// raises it at once; after the drop it comes down once, not in steps as the
// springs ring out.
TEST(PetRendererFrame, IdleMinutesKeepTheRestRateAndADragRaisesItOnce) {
  ViewFixture f;
  f.timer = true;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setAdaptiveRendering();
  f.executor.advance(std::chrono::seconds(5));
  probe.flush();
  f.events.clear();
  std::int64_t before = view->frameCount();
  f.executor.advance(std::chrono::minutes(11));
  probe.flush();
  EXPECT_TRUE(f.delivered("pet.frame_rate").empty());
  EXPECT_EQ(view->frameCount() - before, 30 * 660);

  view->setDragging(true);
  for (int i = 0; i < 120; ++i) {
    f.host.origin.x += 1500.0 / 60;
    f.executor.advance(seconds(1.0 / 60));
    if (i == 1) {
      EXPECT_EQ(view->fps(), 60) << "raised by the next frame";
    }
  }
  view->setDragging(false);
  f.executor.advance(std::chrono::seconds(10));
  probe.flush();
  std::vector<std::string> changes;
  for (const auto& event : f.delivered("pet.frame_rate")) changes.push_back(event.kind.value_or(""));
  EXPECT_EQ(changes, (std::vector<std::string>{"fps:60", "fps:30"}));
}

}  // namespace
}  // namespace kw::viewtest
