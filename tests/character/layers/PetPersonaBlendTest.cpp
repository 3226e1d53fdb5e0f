#include <gtest/gtest.h>

#include <cmath>

#include "character/layers/PetPersonaBlend.h"
#include "tests/character/layers/LayerTestSupport.h"

namespace kw {

namespace {

class PetPersonaBlendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rules_ = layerstest::rulesWith({{"personaTransition", R"({"duration": 2, "switchAt": 0.5})"}});
  }
  static void TearDownTestSuite() { rules_.reset(); }

  static PetBodyRules::Persona persona(double gain, std::optional<double> warmGain, std::map<std::string, double> base,
                                       std::optional<std::vector<double>> bob, std::vector<std::string> pool) {
    PetBodyRules::Persona p;
    p.initiative = gain * 2;
    p.gain = gain;
    p.warmGain = warmGain;
    p.base = std::move(base);
    p.idle.sway = gain;
    p.idle.bob = std::move(bob);
    p.pool = std::move(pool);
    return p;
  }
  static PetBodyRules::PersonaFace face(double v, std::optional<double> wink) {
    PetBodyRules::PersonaFace f;
    f.eyes = f.mouth = f.open = f.blink = f.greet = f.hold = f.publicFlat = f.leak = f.blushAtYou = v;
    f.wink = wink;
    f.asym = wink;
    return f;
  }

  static std::shared_ptr<PetBodyRules> rules_;
};

std::shared_ptr<PetBodyRules> PetPersonaBlendTest::rules_;

}  // namespace

TEST_F(PetPersonaBlendTest, PersonaBlendsNumbersMapsRhythmsAndSwitchesThePool) {
  const auto from = persona(1, std::nullopt, {{"x", 2}, {"gone", 4}}, std::vector<double>{2, 3}, {"a"});
  const auto to = persona(3, 5, {{"x", 4}, {"new", 8}}, std::nullopt, {"b"});

  // A quarter of the way at 0.5 s, where the pool has already switched.
  auto p = petBlendPersona(*rules_, from, to, 0.5);
  EXPECT_DOUBLE_EQ(p.gain, 1.5);
  EXPECT_DOUBLE_EQ(p.initiative, 3);
  EXPECT_DOUBLE_EQ(p.idle.sway, 1.5);
  EXPECT_DOUBLE_EQ(*p.warmGain, 1 + 0.25 * (5 - 1));  // the left persona's gain stands in
  EXPECT_EQ(p.base, (std::map<std::string, double>{{"gone", 3}, {"new", 2}, {"x", 2.5}}));
  ASSERT_TRUE(p.idle.bob.has_value());
  EXPECT_EQ(*p.idle.bob, (std::vector<double>{1.5, 3}));  // the amplitude fades, the period stays
  EXPECT_FALSE(p.idle.wag.has_value());
  EXPECT_EQ(p.pool, (std::vector<std::string>{"b"}));
  EXPECT_EQ(petBlendPersona(*rules_, from, to, 0.49).pool, (std::vector<std::string>{"a"}));

  // The ends give the personas unchanged; a clock that went back gives the
  // left one.
  for (double elapsed : {0.0, -1.0}) {
    p = petBlendPersona(*rules_, from, to, elapsed);
    EXPECT_FALSE(p.warmGain.has_value());
    EXPECT_EQ(p.base, from.base);
  }
  p = petBlendPersona(*rules_, from, to, 2);
  EXPECT_EQ(p.base, to.base);
  EXPECT_FALSE(p.idle.bob.has_value());
}

TEST_F(PetPersonaBlendTest, FaceBlendDropsWinkAndAsymmetryBetweenTheEnds) {
  const auto from = face(0, 0.4);
  const auto to = face(1, 0.8);
  auto f = petBlendPersonaFace(*rules_, from, to, 1);
  EXPECT_DOUBLE_EQ(f.eyes, 0.5);
  EXPECT_DOUBLE_EQ(f.blushAtYou, 0.5);
  EXPECT_FALSE(f.wink.has_value());
  EXPECT_FALSE(f.asym.has_value());
  EXPECT_EQ(petBlendPersonaFace(*rules_, from, to, 0).wink, 0.4);
  EXPECT_EQ(petBlendPersonaFace(*rules_, from, to, -3).wink, 0.4);
  EXPECT_EQ(petBlendPersonaFace(*rules_, from, to, 2).wink, 0.8);
  EXPECT_EQ(petBlendPersonaFace(*rules_, from, to, NAN).wink, 0.4);
}

}  // namespace kw
