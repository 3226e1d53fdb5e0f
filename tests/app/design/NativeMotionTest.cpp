#include "app/design/NativeMotion.h"

#include <gtest/gtest.h>

namespace kw {

namespace {

using NativeMotion::Animation;
using NativeMotion::Kind;

const std::array<double, 4> themeCurve = {0.2, 0, 0, 1};

TEST(NativeMotionTest, EachKindAnimatesOnTheThemeCurveUnlessMotionIsReduced) {
  struct Row {
    Kind kind;
    double seconds;
  };
  const Row rows[] = {{Kind::control, 0.12}, {Kind::navigation, 0.18}, {Kind::data, 0.22}};
  static_assert(std::size(rows) == NativeMotion::allKinds.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    EXPECT_EQ(NativeMotion::animation(row.kind, false), (Animation{row.seconds, themeCurve, 0}));
    EXPECT_EQ(NativeMotion::animation(row.kind, true), std::nullopt);
  }
  EXPECT_EQ(NativeMotion::allKinds, (std::array<Kind, 3>{Kind::control, Kind::navigation, Kind::data}));
}

TEST(NativeMotionTest, ASceneFadesOutThenInAfterTheOldContentHasGone) {
  EXPECT_EQ(NativeMotion::curve(), themeCurve);
  EXPECT_EQ(NativeMotion::sceneDuration(), 0.08);
  EXPECT_EQ(NativeMotion::sceneEnterDelay(), 0.08);
  const auto removal = NativeMotion::sceneRemoval(false);
  const auto insertion = NativeMotion::sceneInsertion(false);
  ASSERT_TRUE(removal && insertion);
  EXPECT_EQ(*removal, (Animation{0.08, themeCurve, 0}));
  EXPECT_EQ(*insertion, (Animation{0.08, themeCurve, 0.08}));
  // The new content starts only when the old one has fully gone.
  EXPECT_GE(insertion->delay, removal->delay + removal->duration);

  EXPECT_EQ(NativeMotion::sceneRemoval(true), std::nullopt);
  EXPECT_EQ(NativeMotion::sceneInsertion(true), std::nullopt);
}

}  // namespace

}  // namespace kw
