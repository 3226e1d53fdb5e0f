#include <gtest/gtest.h>

#include "character/layers/PetCursorFollowing.h"
#include "tests/character/layers/LayerTestSupport.h"

namespace kw {

using layerstest::describe;
using Lines = std::vector<std::string>;

namespace {

// amaenbo lifts, cool-tsun (the reminder persona) catches, boyish only
// follows.
std::string cursorRules(double caughtAfter) {
  return R"({"followScreenFraction": 0.3, "wideBlend": 0.35, "padding": 36,
    "duration": {"amaenbo": 2, "cool-tsun": 5, "boyish": 3}, "release": 0.6, "caughtAfter": )" +
         std::to_string(caughtAfter) + R"(, "cooldown": [10, 20], "caughtAction": "caught",
    "liftPersona": "amaenbo", "lift": 0.9, "eyeBlend": 0.5})";
}

class PetCursorFollowingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string four = cursorRules(4), zero = cursorRules(0);
    rules_ = layerstest::rulesWith({{"cursor", four.c_str()}});
    instantRules_ = layerstest::rulesWith({{"cursor", zero.c_str()}});
  }
  static void TearDownTestSuite() {
    rules_.reset();
    instantRules_.reset();
  }

  PetCursorResponse step(double t, const std::string& persona, bool near, bool inRange, bool follow = true,
                         const PetBodyRules* rules = nullptr) {
    PetSurroundingsInput input;
    input.cursorNear = near;
    input.cursorInRange = inRange;
    input.followMouse = follow;
    return following.step(rules ? *rules : *rules_, t, persona, input, randomState, events);
  }
  Lines drain() {
    std::vector<NativePetBodyEvent> taken;
    for (const auto& event : events) taken.push_back(event.toEvent());
    events.clear();
    Lines lines = describe(taken);
    return lines;
  }

  static std::shared_ptr<PetBodyRules> rules_;
  static std::shared_ptr<PetBodyRules> instantRules_;
  PetCursorFollowing following;
  std::uint32_t randomState = 12345;
  std::vector<PetLayerEvent> events;
};

std::shared_ptr<PetBodyRules> PetCursorFollowingTest::rules_;
std::shared_ptr<PetBodyRules> PetCursorFollowingTest::instantRules_;

}  // namespace

TEST_F(PetCursorFollowingTest, InRangeButNotNearFollowsWidely) {
  auto r = step(0, "boyish", false, true);
  EXPECT_TRUE(r.following);
  EXPECT_EQ(r.duration, 0.35);
  step(0.1, "boyish", false, true);
  r = step(0.2, "boyish", false, false);
  EXPECT_FALSE(r.following);
  EXPECT_EQ(drain(), (Lines{"pet.cursor in_range", "pet.cursor following ms=350", "pet.cursor out_of_range",
                            "pet.cursor released ms=600"}));
}

TEST_F(PetCursorFollowingTest, NearOutOfRangeThenInRangeFollowsWithThePersonaDuration) {
  auto r = step(0, "boyish", true, false);
  EXPECT_TRUE(r.arrived);
  EXPECT_FALSE(r.following);
  EXPECT_EQ(drain(), (Lines{"pet.cursor near"}));
  r = step(1, "boyish", true, true);
  EXPECT_EQ(r.duration, 3);
  EXPECT_EQ(r.turn, 0);  // only the lift persona turns
  EXPECT_EQ(drain(), (Lines{"pet.cursor in_range", "pet.cursor following ms=3000"}));
}

TEST_F(PetCursorFollowingTest, LiftPersonaTurnsTowardANearPointerAndBackAfterItLeaves) {
  struct Case {
    double t;
    bool near;
    double turn;
  };
  const Case cases[] = {{2, true, 0},    {2.5, true, 0.25}, {3, true, 0.5},  {4, true, 1}, {5, true, 1},
                        {5.2, false, 1}, {5.5, false, 0.5}, {5.8, false, 0}, {6, false, 0}};
  for (const auto& c : cases) {
    auto r = step(c.t, "amaenbo", c.near, true);
    EXPECT_NEAR(r.turn, c.turn, 1e-9) << c.t;
    EXPECT_NEAR(r.eye, 0.9 * c.turn, 1e-9) << c.t;
  }
  EXPECT_EQ(following.cursor().liftFrom, 1.0);
  EXPECT_EQ(following.cursor().leftAt, 5.2);
}

TEST_F(PetCursorFollowingTest, ReminderPersonaCatchesALingeringPointerAndCoolsDown) {
  step(2, "cool-tsun", true, true);
  EXPECT_EQ(drain(), (Lines{"pet.cursor in_range", "pet.cursor near", "pet.cursor following ms=5000"}));
  step(5.9, "cool-tsun", true, true);
  const std::uint32_t before = randomState;
  auto r = step(6, "cool-tsun", true, true);
  EXPECT_NE(randomState, before);  // one fraction drawn for the cooldown
  EXPECT_TRUE(r.caught);
  EXPECT_FALSE(r.following);
  EXPECT_FALSE(r.state.since.has_value());
  EXPECT_GE(r.state.blockedUntil, 16);
  EXPECT_LT(r.state.blockedUntil, 26);
  EXPECT_EQ(drain(), (Lines{"pet.cursor caught", "pet.cursor cooldown"}));

  step(7, "cool-tsun", false, true);
  EXPECT_EQ(drain(), (Lines{"pet.cursor released ms=600"}));
  r = step(8, "cool-tsun", true, true);
  EXPECT_FALSE(r.following);
  EXPECT_FALSE(r.state.since.has_value());
  EXPECT_EQ(drain(), (Lines{"pet.cursor near"}));

  // Another persona is not held back by the running cooldown.
  r = step(9, "boyish", true, true);
  EXPECT_TRUE(r.following);
  EXPECT_EQ(r.duration, 0.35);  // no nearness time during the cooldown
  drain();

  r = step(30, "cool-tsun", true, true);
  EXPECT_TRUE(r.following);
  EXPECT_EQ(r.state.since, 30);
  EXPECT_EQ(drain(), (Lines{"pet.cursor following ms=5000"}));
}

TEST_F(PetCursorFollowingTest, SwitchingFollowingOffReleasesAndKeepsOnlyTheCooldown) {
  step(0, "cool-tsun", true, true);
  step(4, "cool-tsun", true, true);  // caught
  const double blockedUntil = following.cursor().blockedUntil;
  step(30, "amaenbo", true, true);
  drain();
  auto r = step(31, "amaenbo", true, true, /*follow=*/false);
  EXPECT_FALSE(r.following);
  EXPECT_EQ(r.duration, 0.6);
  EXPECT_EQ(r.state.near, false);
  EXPECT_FALSE(r.state.since.has_value());
  EXPECT_EQ(r.state.liftFrom, 0.0);
  EXPECT_EQ(r.state.blockedUntil, blockedUntil);
  EXPECT_EQ(drain(), (Lines{"pet.cursor released ms=600"}));
}

TEST_F(PetCursorFollowingTest, PersonaChangeAnnouncesFollowingAgain) {
  step(0, "boyish", true, true);
  drain();
  auto r = step(1, "amaenbo", true, true);
  EXPECT_EQ(r.state.since, 1);  // nearness restarts at the change
  EXPECT_EQ(drain(), (Lines{"pet.cursor following ms=2000"}));
}

TEST_F(PetCursorFollowingTest, ZeroCaughtAfterCatchesAtOnceWithTheShortestCooldown) {
  const std::uint32_t before = randomState;
  auto r = step(3, "cool-tsun", true, true, true, instantRules_.get());
  EXPECT_TRUE(r.caught);
  EXPECT_EQ(r.state.blockedUntil, 13);
  EXPECT_EQ(randomState, before);
  EXPECT_EQ(drain(), (Lines{"pet.cursor in_range", "pet.cursor near", "pet.cursor caught", "pet.cursor cooldown"}));
}

}  // namespace kw
