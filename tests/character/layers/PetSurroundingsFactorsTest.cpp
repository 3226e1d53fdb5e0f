#include <gtest/gtest.h>

#include <cmath>

#include "character/layers/PetSurroundingsFactors.h"
#include "tests/character/layers/LayerTestSupport.h"

namespace kw {

namespace {

std::shared_ptr<PetBodyRules> factorRules() {
  return layerstest::rulesWith({
      {"night", R"({"eveningStart": 18, "eveningEnd": 22, "amplitude": 0.8, "lateStart": 23, "lateEnd": 6,
                    "frequency": 1.5})"},
      {"typing", R"({"sampleInterval": 1, "seconds": 5, "interval": 0.8, "amplitude": 0.6})"},
      {"idle", R"({"after": 30, "youWeight": 0.7})"},
      {"frameRate", R"({"rest": 30, "active": 60, "velocity": 0.05})"},
      {"workGaze", R"({"distance": 800, "eyeX": 0.6, "eyeY": 0.5, "minX": -1, "maxX": 1, "minY": -1, "maxY": 1,
                       "headX": 2, "headY": 3, "faceFromTop": 0.3})"},
  });
}

}  // namespace

TEST(PetSurroundingsFactors, FollowTypingIdlenessAndTheTimeOfDay) {
  const auto rules = factorRules();
  struct Case {
    double hour;
    bool typing;
    double idle;
    bool dozing;
    PetSurroundingsFactors expected;
  };
  const Case cases[] = {
      {12, false, 0, false, {1, 1, 1, 0}},         {19, false, 0, false, {1, 0.8, 0.8, 0}},
      {23.5, false, 0, false, {1 / 1.5, 1, 1, 0}}, {12, true, 0, false, {0.8, 0.6, 1, 0}},
      {19, true, 0, false, {0.8, 0.48, 0.8, 0}},   {23.5, true, 0, false, {0.8 / 1.5, 0.6, 1, 0}},
      {12, false, 40, false, {1, 1, 1, 0.7}},      {12, true, 40, false, {1, 1, 1, 0.7}},
      {12, false, 40, true, {1, 1, 1, 0}},         {12, true, 40, true, {0.8, 0.6, 1, 0}},
  };
  for (const auto& c : cases) {
    PetSurroundingsInput input;
    input.hour = c.hour;
    input.typing = c.typing;
    input.idleSeconds = c.idle;
    input.dozing = c.dozing;
    const auto f = petSurroundingsFactors(*rules, input);
    SCOPED_TRACE(testing::Message() << c.hour << " typing " << c.typing << " idle " << c.idle << " dozing "
                                    << c.dozing);
    EXPECT_DOUBLE_EQ(f.tempo, c.expected.tempo);
    EXPECT_DOUBLE_EQ(f.amplitude, c.expected.amplitude);
    EXPECT_DOUBLE_EQ(f.ambientAmplitude, c.expected.ambientAmplitude);
    EXPECT_DOUBLE_EQ(f.youWeight, c.expected.youWeight);
  }
  const auto neutral = petSurroundingsFactors(*rules, std::nullopt);
  EXPECT_EQ(std::vector<double>({neutral.tempo, neutral.amplitude, neutral.ambientAmplitude, neutral.youWeight}),
            std::vector<double>({1, 1, 1, 0}));
}

TEST(PetSurroundingsFactors, FrameRateRisesForActivityOrFastChannels) {
  using Velocities = std::vector<double>;
  const auto rules = factorRules();
  EXPECT_EQ(petFrameRate(*rules, false, false, Velocities{0.01, -0.06}, false, false, 0), 60);
  EXPECT_EQ(petFrameRate(*rules, false, false, Velocities{0.01, 0.02}, false, false, 0), 30);
  EXPECT_EQ(petFrameRate(*rules, false, false, Velocities{0.05}, false, false, 0), 60);
  EXPECT_EQ(petFrameRate(*rules, false, false, Velocities{NAN}, false, false, 0), 30);
  EXPECT_EQ(petFrameRate(*rules, false, false, Velocities{}, false, false, 45), 45);
  for (int flag = 0; flag < 4; ++flag) {
    EXPECT_EQ(petFrameRate(*rules, flag == 0, flag == 1, Velocities{}, flag == 2, flag == 3, 0), 60) << flag;
  }
}

TEST(PetSurroundingsFactors, WorkGazeAimsFromTheFaceAndClamps) {
  const auto rules = factorRules();
  const PetPoint face{100, 100};
  auto g = petWorkGaze(*rules, PetPoint{500, 100}, face, 1);
  EXPECT_DOUBLE_EQ(g.wx, 0.3);
  EXPECT_DOUBLE_EQ(g.x, 0.6);
  EXPECT_DOUBLE_EQ(petWorkGaze(*rules, PetPoint{500, 100}, face, -1).wx, -0.3);
  g = petWorkGaze(*rules, PetPoint{100, 100 - 8000}, face, 1);
  EXPECT_EQ(g.wy, -1);
  EXPECT_EQ(g.y, -3);
  EXPECT_EQ(petWorkGaze(*rules, PetPoint{NAN, 100}, face, 1).wx, 1);  // NaN lands on the upper bound

  const auto& work = rules->gaze.at("work");
  g = petWorkGaze(*rules, std::nullopt, face, 1);
  EXPECT_EQ(std::vector<double>({g.x, g.y, g.wx, g.wy}), std::vector<double>({work.x, work.y, work.wx, work.wy}));
}

}  // namespace kw
