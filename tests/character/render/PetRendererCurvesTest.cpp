#include <gtest/gtest.h>

#include <cmath>

#include "character/render/PetRendererCurves.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

void expectPose(const PetDozePose& p, double x, double y, double z, double eyes) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
  EXPECT_NEAR(p.eyes, eyes, 1e-9);
}

TEST(PetRendererCurves, BellRisesToItsPeakAndFalls) {
  EXPECT_EQ(PetRendererCurves::bell(0.1, 0.1, 0.2), 1);
  EXPECT_EQ(PetRendererCurves::bell(0.2, 0.1, 0.2), 0);
  EXPECT_EQ(PetRendererCurves::bell(0, 0.1, 0.2), 0);
  EXPECT_NEAR(PetRendererCurves::bell(0.05, 0.1, 0.2), 0.5, 1e-12);
}

TEST(PetRendererCurves, DozeNodsOffSleepsAndWakes) {
  expectPose(PetRendererCurves::dozePose(0), 0, 0, 0, 1);
  expectPose(PetRendererCurves::dozePose(1.2), 0, -9, 0, 0.55);
  expectPose(PetRendererCurves::dozePose(1.6), 0, -4, 0, 0.8);
  expectPose(PetRendererCurves::dozePose(3.7), 0, -22, 5, 0.3);
  expectPose(PetRendererCurves::dozePose(1.4), 0, -6.5, 0, 0.675);  // halfway through the catch
  // Both curves come to rest awake at their ends.
  expectPose(PetRendererCurves::dozePose(6.6), 0, 0, 0, 1);
  expectPose(PetRendererCurves::dozeRecovery(2.2, {4, -10, 3, 0.5}), 0, 0, 0, 1);
  // The recovery starts exactly where the doze was.
  const PetDozePose from{2, -15, 4, 0.4};
  EXPECT_EQ(PetRendererCurves::dozeRecovery(0, from), from);
  // The jolt: the head is up at 6 degrees once the first 0.12 s are over.
  EXPECT_NEAR(PetRendererCurves::dozeRecovery(0.12, from).y, 6, 1e-9);
  // The wake-up blink dips the eyes at 5.4 s of the doze clock.
  EXPECT_NEAR(PetRendererCurves::dozePose(5.4).eyes, 0.15, 1e-9);
  // Two head shakes between 4.6 s and 5.2 s, fading out.
  EXPECT_NEAR(PetRendererCurves::dozePose(4.675).x, 6 * (1 - 0.04296875), 1e-9);
  EXPECT_NEAR(PetRendererCurves::dozePose(5.25).x, 0, 1e-12);
}

TEST(PetRendererCurves, CursorTargetIsADirectionInsideTheModelCircle) {
  const NativeRect model{100, 50, 200, 400};  // centre (200, 250), half diagonal ≈ 223.6
  const auto at = [&](double x, double y) { return PetRendererCurves::cursorTarget(NativePoint{x, y}, model); };
  EXPECT_EQ(at(200, 250), (NativePoint{1, 0}));
  const auto up = at(200, 400);
  ASSERT_TRUE(up);
  EXPECT_NEAR(up->x, 0, 1e-12);
  EXPECT_NEAR(up->y, 1, 1e-12);
  // The offset is measured in units of the rectangle: (50, 100) is 45°.
  const auto diagonal = at(250, 350);
  ASSERT_TRUE(diagonal);
  EXPECT_NEAR(diagonal->x, std::sqrt(0.5), 1e-12);
  EXPECT_FALSE(at(200 + 223.7, 250));
  EXPECT_TRUE(at(200 + 223.6, 250));
  EXPECT_FALSE(PetRendererCurves::cursorTarget(std::nullopt, model));
  EXPECT_FALSE(PetRendererCurves::cursorTarget(NativePoint{0, 0}, NativeRect{0, 0, 0, 10}));
}

TEST(PetRendererCurves, CursorEyeRulesNeedAPositiveFiniteBlend) {
  EXPECT_EQ(PetCursorEyeRules::decode(kw::parseJSON(R"({"cursor": {"eyeBlend": 0.55}})")).eyeBlend, 0.55f);
  for (const char* text :
       {R"({})", R"({"cursor": {}})", R"({"cursor": {"eyeBlend": 0}})", R"({"cursor": {"eyeBlend": -1}})",
        R"({"cursor": {"eyeBlend": "1"}})", R"({"cursor": {"eyeBlend": 1e300}})"}) {
    try {
      PetCursorEyeRules::decode(kw::parseJSON(text));
      ADD_FAILURE() << text;
    } catch (const kw::NativeError& e) {
      EXPECT_EQ(e.message(), "Invalid cursor.eyeBlend") << text;
    }
  }
}

}  // namespace

}  // namespace kw
