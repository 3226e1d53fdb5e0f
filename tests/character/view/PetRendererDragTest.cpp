// Dragging: the sway springs, fast drags, lift height, rejected samples
// and the limb frame.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/character/view/ViewFixture.h"

namespace kw::viewtest {
namespace {

// Drags the window right at `speed` points per second for `seconds`, one
// frame per 1/60 s.
void drag(ViewFixture& f, PetRenderer& view, double speed, double seconds) {
  const double step = 1.0 / 60;
  for (double t = 0; t < seconds; t += step) {
    f.host.origin.x += speed * step;
    f.frame(view, step);
  }
}

TEST(PetRendererDrag, SwayLeansAgainstTheDragUpToItsLimits) {
  struct Case {
    double speed;
    double headX, headZ, body;
  };
  const Case cases[] = {{600, -7.2, 4.8, -6}, {2000, -18, 12, -12}, {-2000, 18, -12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ViewFixture f;
    auto view = f.make();
    PetRendererProbe probe(*view);
    view->setDragging(true);
    drag(f, *view, c.speed, 3);
    EXPECT_NEAR(probe.dragVelocity()[0], c.speed, 1e-6 * std::abs(c.speed));
    EXPECT_NEAR(probe.dragOffset()[0], c.headX, 0.05);
    EXPECT_NEAR(probe.dragOffset()[1], 0, 1e-9);
    EXPECT_NEAR(probe.dragOffset()[2], c.headZ, 0.05);
    EXPECT_NEAR(probe.dragBodyOffset(), c.body, 0.05);
    // The carry reaches the director as dragging at that speed.
    EXPECT_FALSE(f.delivered("pet.carry").empty());
    // Let go: the springs ring out to rest.
    view->setDragging(false);
    for (int i = 0; i < 240; ++i) f.frame(*view);
    EXPECT_NEAR(probe.dragOffset()[0], 0, 0.01);
    EXPECT_NEAR(probe.dragBodyOffset(), 0, 0.01);
  }
}

TEST(PetRendererDrag, ReducedMotionKeepsTheSpringsStillButReportsTheSpeed) {
  ViewFixture f;
  f.host.reduce = true;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setDragging(true);
  drag(f, *view, 600, 1);
  EXPECT_EQ(probe.dragOffset(), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(probe.dragBodyOffset(), 0);
  EXPECT_NEAR(probe.dragVelocity()[0], 600, 1);
}

TEST(PetRendererDrag, AFastDragIsReportedOncePerCooldown) {
  ViewFixture f;
  f.rule("carry.fastSpeed") = 1000.0;
  f.rule("carry.fastCooldown") = 2.0;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setDragging(true);
  int reported = 0;
  const double step = 1.0 / 60;
  for (double t = 0; t < 3; t += step) {
    f.host.origin.x += 1500 * step;
    f.executor.advance(seconds(step));
    probe.updateBehaviors();
    if (probe.pending().draggedFast) {
      reported += 1;
      probe.pending() = {};
    }
  }
  EXPECT_EQ(reported, 2);  // once early on, once more after two seconds
}

TEST(PetRendererDrag, ReleaseWithoutADragDoesNothing) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setDragging(false);
  EXPECT_FALSE(probe.pending().putDown);
  view->setDragging(true);
  view->setDragging(false);
  EXPECT_TRUE(probe.pending().putDown);
  // A pick-up while away is ignored.
  view->setUserAway(true);
  view->setDragging(true);
  EXPECT_FALSE(probe.dragging());
}

TEST(PetRendererDrag, LiftHeightFitsTheHeadroom) {
  struct Case {
    const char* name;
    NativeRect bounds;
    float modelHeight;  // of the fake model at scale 1
    std::function<double(const PetDragLimbLayout&)> expected;
  };
  const Case cases[] = {
      {"flat model", {0, 0, 300, 400}, 0, [](const PetDragLimbLayout&) { return 0.0; }},
      {"very tall view", {0, 0, 300, 100000}, 200, [](const PetDragLimbLayout& l) { return l.trialLiftPixels; }},
      {"model at half the view",
       {0, 0, 300, 400},
       200,
       [](const PetDragLimbLayout& l) {
         // The model is 190 points tall in a 400-point view.
         return std::min(l.trialLiftPixels, (400 - 190) * 0.5 * l.headroomFraction * l.neutralHeightPixels / 190);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.rig.modelHeight = c.modelHeight;
    f.host.boundsValue = c.bounds;
    auto view = f.make(0.5);
    PetRendererProbe probe(*view);
    probe.updateDragLimbState();
    ASSERT_TRUE(probe.dragLimbs());
    EXPECT_NEAR(probe.dragLimbs()->liftHeight, c.expected(probe.dragLimbs()->rules().layout), 1e-6);
  }
}

TEST(PetRendererDrag, ARejectedSampleIsLoggedEachTimeAndReportedOnce) {
  ViewFixture f;
  auto view = f.make();
  PetRendererProbe probe(*view);
  view->setDragging(true);
  for (int i = 0; i < 2; ++i) {
    probe.dragBodyOffset() = NAN;  // the drag limbs refuse a spring that is not a number
    probe.updateDragLimbState();
  }
  ASSERT_EQ(f.host.logLines.size(), 2u);
  EXPECT_TRUE(f.host.logLines[0].starts_with("[PetRenderer] Invalid drag sample: "));
  ASSERT_EQ(f.host.failures.size(), 1u);
  EXPECT_EQ(f.host.failures[0].event, "pet.drag_sample_invalid");
  EXPECT_EQ(f.host.failures[0].stage, "renderer.limbs");
  EXPECT_EQ(f.host.failures[0].level, "warn");
  EXPECT_TRUE(f.host.failures[0].report);
  // Fresh drag limbs take the next good sample.
  probe.dragBodyOffset() = 0;
  f.executor.advance(seconds(0.1));
  probe.updateDragLimbState();
  EXPECT_EQ(f.host.logLines.size(), 2u);
}

TEST(PetRendererDrag, LimbFrameIsClearedEveryFrameAndCarriesTheDragPose) {
  ViewFixture f;
  auto view = f.make();
  f.frame(*view);
  auto limbCalls = [&] {
    std::vector<RigCall> out;
    for (const RigCall& call : f.rig.calls) {
      if (call.name.starts_with("setLimbMeshFrame") || call.name.starts_with("addLimb")) out.push_back(call);
    }
    return out;
  };
  f.callsOfFrame(*view);
  ASSERT_EQ(limbCalls().size(), 1u);  // cleared, nothing else at rest
  EXPECT_EQ(limbCalls()[0].id, "");
  EXPECT_TRUE(limbCalls()[0].values.empty());
  view->setDragging(true);
  for (int i = 0; i < 60; ++i) f.frame(*view);
  f.callsOfFrame(*view);
  const auto calls = limbCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, "");
  EXPECT_EQ(calls[1].name, "setLimbMeshFrame");
  EXPECT_EQ(calls[1].id, "drag");
  EXPECT_FALSE(calls[1].values.empty());
}

}  // namespace
}  // namespace kw::viewtest
