#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "character/layers/PetDragLimbs.h"
#include "tests/character/layers/LayerTestSupport.h"

namespace kw {

namespace {

using Map = std::map<std::string, double>;

PetDragLimbRules dragRules(double delay = 0.1) {
  PetDragLimbRules rules;
  auto& t = rules.timing;
  t.delay = delay;
  t.enter = 0.2;
  t.recatch = 0.1;
  t.reducedRelease = 0.3;
  t.release = 1.0;
  t.fallStart = 0;
  t.fallEnd = 0.4;
  t.compressionRise = 0.1;
  t.compressionFallStart = 0.1;
  t.compressionFall = 0.2;
  t.reboundStart = 0.5;
  t.reboundRise = 0.1;
  t.reboundFallStart = 0.7;
  t.reboundFall = 0.2;
  t.curveEnd = 1.0;
  auto& m = rules.motion;
  m.springRange = 100;
  m.swingDegrees = 10;
  m.lagStiffness = 90;
  m.lagDamping = 14;
  m.step = 1.0 / 120;
  m.residual = 0;
  m.residualPeriod = 1;
  rules.layout.defaultLiftPixels = 20;
  rules.channels = {{"arm", {{"held", 2}, {"constant", 0.5}}}, {"none", {{"nothing", 3}}}};
  return rules;
}

Map values(double held, double swing, double lag, double lift, double compression, double rebound) {
  return {{"held", held},      {"swing", swing}, {"lag", lag}, {"lift", lift}, {"compression", compression},
          {"rebound", rebound}};
}

void expectNear(const Map& actual, const Map& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& [key, value] : expected) EXPECT_NEAR(actual.at(key), value, 1e-9) << key;
}

}  // namespace

TEST(PetDragLimbs, WalksThroughPendingEnterHeldAndLanding) {
  PetDragLimbs limbs(dragRules());
  EXPECT_FALSE(limbs.step(0, false, 0, false).has_value());
  EXPECT_EQ(limbs.lastTime(), 0);

  EXPECT_FALSE(limbs.step(1, true, 50, false).has_value());
  EXPECT_EQ(limbs.phase(), PetDragLimbs::Phase::pending);
  EXPECT_FALSE(limbs.step(1.05, true, 50, false).has_value());

  auto v = limbs.step(1.1, true, 50, false);  // the enter blend starts from the neutral values
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(limbs.phase(), PetDragLimbs::Phase::enter);
  EXPECT_EQ(v->at("held"), 0);
  v = limbs.step(1.2, true, 50, false);
  EXPECT_NEAR(v->at("held"), 0.5, 1e-9);
  EXPECT_NEAR(v->at("swing"), 2.5, 1e-9);
  v = limbs.step(1.3, true, 50, false);
  EXPECT_EQ(limbs.phase(), PetDragLimbs::Phase::held);
  EXPECT_EQ(v->at("held"), 1);
  EXPECT_EQ(v->at("swing"), 5);
  EXPECT_EQ(v->at("lift"), 20);
  EXPECT_GT(v->at("lag"), 0);  // the spring trails toward the target

  // Let go: the landing starts from the hold pose of that moment.
  const Map hold = *limbs.step(1.5, true, 50, false);
  v = limbs.step(1.5, false, 50, false);
  EXPECT_EQ(limbs.phase(), PetDragLimbs::Phase::land);
  EXPECT_EQ(*v, hold);
  v = limbs.step(1.9, false, 0, false);  // the fall is complete
  EXPECT_NEAR(v->at("held"), 0, 1e-12);
  EXPECT_NEAR(v->at("lift"), 0, 1e-12);
  v = limbs.step(2.0, false, 0, false);  // compressed on landing
  EXPECT_NEAR(v->at("compression"), 1, 1e-12);
  v = limbs.step(2.1, false, 0, false);  // rebound rising, compression decaying
  EXPECT_NEAR(v->at("rebound"), 1, 1e-12);
  EXPECT_NEAR(v->at("compression"), 0.5, 1e-12);
  EXPECT_FALSE(limbs.step(2.5, false, 0, false).has_value());  // exactly the end
  EXPECT_EQ(limbs.phase(), PetDragLimbs::Phase::idle);
  EXPECT_EQ(PetDragLimbs::toMap(limbs.values()), values(0, 0, 0, 0, 0, 0));
}

// The lag spring at known times of a steady drag (a golden record of the
// sub-stepped integration: velocity first, then position, two sub-steps per
// frame), with the residual swing laid over it in the held pose.
TEST(PetDragLimbs, LagSpringAndResidualSwingAtKnownTimes) {
  auto rules = dragRules(0);
  rules.motion.residual = 0.5;
  rules.motion.residualPeriod = 0.8;
  PetDragLimbs limbs(rules);
  struct Sample {
    int frame;
    double lag;
    double velocity;
  };
  const Sample golden[] = {{6, 0.1512969608058036, 2.1180425312636779},
                           {18, 0.46095013962501002, 0.76738757203245833},
                           {30, 0.51263462826752815, -0.005937630721266407}};
  std::size_t next = 0;
  for (int i = 0; i <= 30; ++i) {
    const double t = i / 60.0;
    const auto v = limbs.step(t, true, 50, false);
    ASSERT_TRUE(v.has_value());
    if (limbs.phase() == PetDragLimbs::Phase::held) {
      EXPECT_DOUBLE_EQ(v->at("lag"), 0.5 * std::sin(2 * M_PI * t / 0.8) + limbs.lagPosition()) << t;
    }
    if (next < std::size(golden) && golden[next].frame == i) {
      EXPECT_DOUBLE_EQ(limbs.lagPosition(), golden[next].lag) << t;
      EXPECT_DOUBLE_EQ(limbs.velocity(), golden[next].velocity) << t;
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(golden));
}

// The landing at known times: the fall blends the pose out and lowers the
// lift with the square of the fall; after the fall the clock is stretched so
// that the release time plays the curve up to "curveEnd"; the compression
// and rebound scale with the impact, the larger of the held amount and the
// lift over the lift height.
TEST(PetDragLimbs, LandingValuesAtKnownTimes) {
  auto rules = dragRules(0);
  rules.timing.curveEnd = 0.8;  // 0.6 s after the fall play 0.4 s of curve
  const auto smooth = [](double u) { return u * u * (3 - 2 * u); };
  struct Case {
    double releaseAt;  // into the enter blend (0.2 s long) or after it
    double liftHeight;
  };
  for (const Case& c : {Case{0.5, 20}, Case{0.1, 15}}) {
    SCOPED_TRACE(c.releaseAt);
    PetDragLimbs limbs(rules);
    limbs.step(0, true, 0, false);
    const Map from = *limbs.step(c.releaseAt, true, 0, false);
    limbs.step(c.releaseAt, false, 0, false);
    limbs.liftHeight = c.liftHeight;
    const double impact = std::clamp(std::max(from.at("held"), from.at("lift") / c.liftHeight), 0.0, 1.0);
    const double r = c.releaseAt;

    Map v = *limbs.step(r + 0.2, false, 0, false);  // half-way through the fall
    EXPECT_NEAR(v.at("held"), from.at("held") * (1 - smooth(0.5)), 1e-12);
    EXPECT_NEAR(v.at("lift"), 0.75 * from.at("lift"), 1e-12);
    EXPECT_NEAR(v.at("compression"), 0, 1e-12);

    v = *limbs.step(r + 0.45, false, 0, false);  // curve time 0.4333: compression rising
    const double u = (0.4 + 0.4 * 0.05 / 0.6 - 0.4) / 0.1;
    EXPECT_NEAR(v.at("compression"), smooth(u) * impact, 1e-12);

    v = *limbs.step(r + 0.7, false, 0, false);  // curve time 0.6: compression half gone, rebound up
    EXPECT_NEAR(v.at("compression"), 0.5 * impact, 1e-12);
    EXPECT_NEAR(v.at("rebound"), impact, 1e-12);

    v = *limbs.step(r + 0.85, false, 0, false);  // curve time 0.7: the rebound starts to fall
    EXPECT_NEAR(v.at("rebound"), impact, 1e-12);
    EXPECT_NEAR(v.at("compression"), 0, 1e-12);
  }
}

TEST(PetDragLimbs, ShortDragsEndWithoutALanding) {
  PetDragLimbs pending(dragRules());
  pending.step(0, true, 0, false);
  EXPECT_FALSE(pending.step(0.05, false, 0, false).has_value());
  EXPECT_EQ(pending.phase(), PetDragLimbs::Phase::idle);

  // Without a delay the enter blend starts at once, at its start values;
  // let go in the same instant, every value is still 0.
  PetDragLimbs instant(dragRules(0));
  auto v = instant.step(0, true, 0, false);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, values(0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(instant.step(0, false, 0, false).has_value());
  EXPECT_EQ(instant.phase(), PetDragLimbs::Phase::idle);
}

TEST(PetDragLimbs, RecatchDuringALandingBlendsFromTheLandingValues) {
  PetDragLimbs limbs(dragRules(0));
  limbs.step(0, true, 0, false);
  limbs.step(0.3, true, 0, false);
  limbs.step(0.3, false, 0, false);
  const Map landing = *limbs.step(0.5, false, 0, false);
  auto v = limbs.step(0.5, true, 0, false);
  EXPECT_EQ(limbs.phase(), PetDragLimbs::Phase::enter);
  EXPECT_EQ(limbs.duration(), 0.1);
  EXPECT_EQ(v->at("lift"), landing.at("lift"));
  v = limbs.step(0.6, true, 0, false);
  EXPECT_EQ(limbs.phase(), PetDragLimbs::Phase::held);
  EXPECT_EQ(v->at("lift"), 20);
}

TEST(PetDragLimbs, ReducedMotionOnlyBlendsBackAndRestartsALanding) {
  PetDragLimbs limbs(dragRules(0));
  limbs.step(0, true, 100, true);
  auto v = limbs.step(0.3, true, 100, true);
  EXPECT_EQ(*v, values(1, 0, 0, 20, 0, 0));
  limbs.step(0.3, false, 100, true);
  v = limbs.step(0.45, false, 100, true);
  expectNear(*v, values(0.5, 0, 0, 10, 0, 0));
  EXPECT_FALSE(limbs.step(0.6, false, 100, true).has_value());  // a reduced landing lasts 0.3 s

  // Reduced motion switched on mid-landing: the landing restarts, reduced.
  limbs.step(1, true, 0, false);
  limbs.step(1.3, true, 0, false);
  limbs.step(1.3, false, 0, false);
  const Map before = *limbs.step(1.35, false, 0, false);
  v = limbs.step(1.35, false, 0, true);
  EXPECT_TRUE(limbs.reducedRelease());
  EXPECT_EQ(limbs.started(), 1.35);
  EXPECT_EQ(v->at("lift"), before.at("lift"));
  EXPECT_TRUE(limbs.step(1.64, false, 0, true).has_value());
  EXPECT_FALSE(limbs.step(1.66, false, 0, true).has_value());
}

TEST(PetDragLimbs, RejectsBadSamplesWithoutChangingState) {
  PetDragLimbs limbs(dragRules(0));
  limbs.step(0, true, 10, false);
  limbs.step(0.1, true, 10, false);
  const double lag = limbs.lagPosition(), velocity = limbs.velocity();
  const auto phase = limbs.phase();
  const std::pair<double, double> bad[] = {{NAN, 0}, {INFINITY, 0}, {0.2, INFINITY}, {0.2, NAN}, {0.05, 0}};
  for (const auto& [t, spring] : bad) {
    try {
      limbs.step(t, false, spring, false);
      ADD_FAILURE() << t << " " << spring;
    } catch (const PetBodyExpression::Failure& failure) {
      EXPECT_EQ(failure.message(), "Invalid drag sample");
    }
  }
  EXPECT_EQ(limbs.lastTime(), 0.1);
  EXPECT_EQ(limbs.phase(), phase);
  EXPECT_TRUE(limbs.dragging());
  // A step at the same time leaves the lag spring where it was.
  limbs.step(0.1, true, 10, false);
  EXPECT_EQ(limbs.lagPosition(), lag);
  EXPECT_EQ(limbs.velocity(), velocity);
}

TEST(PetDragLimbs, ALongStallIntegratesNoMoreThanOneLongFrame) {
  PetDragLimbs quick(dragRules(0)), stalled(dragRules(0));
  for (auto* limbs : {&quick, &stalled}) {
    limbs->step(0, true, 100, false);
    limbs->step(0.01, true, 100, false);
  }
  quick.step(0.01 + PetDragLimbs::longestStep, true, 100, false);
  stalled.step(1e9, true, 100, false);
  EXPECT_EQ(stalled.lagPosition(), quick.lagPosition());
  EXPECT_EQ(stalled.velocity(), quick.velocity());
  EXPECT_TRUE(std::isfinite(stalled.lagPosition()));
}

TEST(PetDragLimbs, HeldValuesMakeTheDragPose) {
  const auto rules = dragRules(0);
  PetDragLimbs limbs(rules);
  limbs.step(0, true, 0, false);
  const auto pose = rules.pose(limbs.step(0.5, true, 0, false));
  ASSERT_TRUE(pose.has_value());
  EXPECT_EQ(pose->name, "drag");
  EXPECT_EQ(pose->channels, (Map{{"arm", 2.5}, {"none", 0}}));
  EXPECT_FALSE(rules.pose(PetDragLimbs(rules).step(0, false, 0, false)).has_value());
}

TEST(PetLimbClips, ShippedClipsPlayFinitelyForTheirWholeDuration) {
  const PetLimbActions clips(layerstest::resource("pet-body/pet-limbs.json"));
  ASSERT_FALSE(clips.rules().actions.empty());
  for (const auto& [name, action] : clips.rules().actions) {
    for (int i = 0; i <= 20; ++i) {
      const double t = action.duration * i / 20;
      std::optional<PetLimbPose> pose;
      ASSERT_NO_THROW(pose = clips.evaluate(name, t)) << name << " at " << t;
      ASSERT_TRUE(pose.has_value()) << name << " at " << t;
      EXPECT_EQ(pose->name, name);
      EXPECT_EQ(pose->channels.size(), action.channels.size());
    }
    EXPECT_FALSE(clips.evaluate(name, std::nextafter(action.duration, INFINITY)).has_value()) << name;
  }
  // The drag section of the same document drives the state machine.
  PetDragLimbs limbs(clips.rules().drag);
  double t = 0;
  for (; t < 2; t += 1.0 / 60) limbs.step(t, true, 30, false);
  const auto pose = clips.rules().drag.pose(limbs.step(t, true, 30, false));
  ASSERT_TRUE(pose.has_value());
  for (const auto& [channel, value] : pose->channels) EXPECT_TRUE(std::isfinite(value)) << channel;
}

}  // namespace kw
