#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "character/behaviour/PetBodyRandom.h"

namespace kw {

namespace {

TEST(PetBodyRandom, SeedHashCountsTheFirstUTF16UnitOfEachScalar) {
  EXPECT_EQ(PetBodyRandom::seedHash(""), 0u);
  EXPECT_EQ(PetBodyRandom::seedHash("a"), 97u);
  EXPECT_EQ(PetBodyRandom::seedHash("ab"), 97u * 31u + 98u);
  EXPECT_EQ(PetBodyRandom::seedHash("\xF0\x9F\x98\x80"), 0xD83Du);  // U+1F600: leading surrogate only
  EXPECT_EQ(PetBodyRandom::seedHash("\xC3\xA9"), 0xE9u);
  // Wrapping arithmetic: a long seed never overflows into an error.
  const std::string seed(1000, 'z');
  std::uint32_t expected = 0;
  for (char c : seed) expected = expected * 31u + static_cast<unsigned char>(c);
  EXPECT_EQ(PetBodyRandom::seedHash(seed), expected);
}

TEST(PetBodyRandom, DrawsTheMulberry32Sequence) {
  PetBodyRandom empty("");
  EXPECT_EQ(empty.state(), 0u);
  EXPECT_DOUBLE_EQ(empty.next(), 0.26642920868471265);
  EXPECT_EQ(empty.state(), 0x6D2B79F5u);

  // The largest output is (2^32 - 1) / 2^32, never 1.
  std::uint32_t state = 0;
  for (int i = 0; i < 10000; ++i) {
    const double v = PetBodyRandom::step(state);
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

TEST(PetBodyRandom, BetweenAndWeightedDrawOnceEach) {
  PetBodyRandom a("native-idle:bursts");
  PetBodyRandom b("native-idle:bursts");
  const double u = b.next();
  EXPECT_DOUBLE_EQ(a.between({2, 6}), 2 + 4 * u);
  EXPECT_EQ(a.state(), b.state());

  // An unordered range maps into (1, 2].
  PetBodyRandom reversed("r");
  for (int i = 0; i < 1000; ++i) {
    const double v = reversed.between({2, 1});
    ASSERT_GT(v, 1.0);
    ASSERT_LE(v, 2.0);
  }

  PetBodyRandom weighted("w");
  PetBodyRandom shadow("w");
  const std::vector<std::pair<std::string, double>> items{{"never", 0}, {"always", 3}};
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(weighted.weighted(items), "always");
    shadow.next();
    ASSERT_EQ(weighted.state(), shadow.state());
  }
  // No positive weight at all: still an answer, never a crash.
  EXPECT_EQ(weighted.weightedIndex({0, -1}), 0u);
  EXPECT_EQ(weighted.weightedIndex(std::vector<double>{}), 0u);
}

TEST(PetWaypoint, DrawsSegmentsInOrderAndSkipsAheadConsumingEveryDraw) {
  auto random = std::make_shared<PetBodyRandom>("native-idle:drift:x");
  PetBodyRandom mirror("native-idle:drift:x");
  PetWaypoint waypoint(random, {-1, 1}, {2, 4});
  const double end = mirror.between({2, 4});
  const double from = mirror.between({-1, 1});
  const double to = mirror.between({-1, 1});
  EXPECT_DOUBLE_EQ(waypoint.end(), end);
  EXPECT_DOUBLE_EQ(waypoint.from(), from);
  EXPECT_DOUBLE_EQ(waypoint.to(), to);

  EXPECT_DOUBLE_EQ(waypoint.sample(-5), from);  // before the start
  EXPECT_DOUBLE_EQ(waypoint.sample(0), from);
  const double p = (end / 2) / end;
  EXPECT_DOUBLE_EQ(waypoint.sample(end / 2), from + (to - from) * (p * p * p * (p * (6 * p - 15) + 10)));

  // Far ahead: every skipped segment takes its two draws.
  double segmentEnd = end;
  double target = to;
  while (segmentEnd <= 100) {
    segmentEnd += mirror.between({2, 4});
    target = mirror.between({-1, 1});
  }
  waypoint.sample(100);
  EXPECT_DOUBLE_EQ(waypoint.end(), segmentEnd);
  EXPECT_DOUBLE_EQ(waypoint.to(), target);
  EXPECT_EQ(random->state(), mirror.state());
}

TEST(PetWaypoint, SwingsFromSideToSideAndKeepsAZeroTarget) {
  PetBodyPhysicsSway sway;
  sway.crossChance = 1;  // every segment crosses
  sway.negativeChance = 0;
  auto random = std::make_shared<PetBodyRandom>("native-idle:physics:ParamAngleX");
  PetWaypoint swing(random, {0.5, 1}, {1, 1}, sway);
  EXPECT_EQ(swing.from(), 0);
  EXPECT_GT(swing.to(), 0);
  swing.sample(1);
  EXPECT_LT(swing.to(), 0);
  swing.sample(2);
  EXPECT_GT(swing.to(), 0);

  auto zeroRandom = std::make_shared<PetBodyRandom>("zero");
  PetWaypoint zero(zeroRandom, {0, 0}, {1, 2}, sway);
  zero.sample(50);
  EXPECT_EQ(zero.to(), 0);
  EXPECT_EQ(zero.sample(60), 0);
}

}  // namespace

}  // namespace kw
