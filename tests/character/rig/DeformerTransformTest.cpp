#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "character/rig/DeformerTransforms.h"
#include "character/rig/InterpolationKernels.h"
#include "tests/character/rig/RigTestSupport.h"

namespace kw::rig::test {
namespace {

using rig3::ByteOrder;

rig3::Deformer warp(std::int32_t rows, std::int32_t columns, bool quad,
                    const std::function<std::pair<float, float>(float, float)>& at) {
  rig3::Deformer d;
  d.id = "Warp";
  d.rows = rows;
  d.columns = columns;
  d.quad = quad;
  d.warpKeyforms.resize(1);
  for (std::int32_t r = 0; r <= rows; ++r) {
    for (std::int32_t c = 0; c <= columns; ++c) {
      const auto p =
          at(static_cast<float>(c) / static_cast<float>(columns), static_cast<float>(r) / static_cast<float>(rows));
      d.warpKeyforms[0].points.push_back(p.first);
      d.warpKeyforms[0].points.push_back(p.second);
    }
  }
  return d;
}

rig3::Deformer rotation(const char* id, float angle, float x, float y, float scale, bool reflectX = false) {
  rig3::Deformer d;
  d.id = id;
  d.type = rig3::DeformerType::Rotation;
  rig3::RotationKeyform k;
  k.angle = angle;
  k.originX = x;
  k.originY = y;
  k.scale = scale;
  k.reflectX = reflectX;
  d.rotationKeyforms = {k};
  return d;
}

LoadedModel loadDeformers(std::vector<rig3::Deformer> deformers) {
  rig3::Model model;
  model.parameters = {parameter("P")};
  model.deformers = std::move(deformers);
  return LoadedModel::load(rig3::writeRig3(model, 5, ByteOrder::Little));
}

std::pair<float, float> through(const LoadedModel& loaded, std::int32_t deformer, float x, float y) {
  float in[2] = {x, y};
  float out[2];
  transformPoints(loaded.instance(), deformer, in, out, 1);
  return {out[0], out[1]};
}

// An affine grid continues as the same affine map everywhere: inside, in
// every band region and far outside.
TEST(DeformerTransform, AffineWarpIsAffineInEveryRegion) {
  const auto affine = [](float u, float v) {
    return std::make_pair(1.0f + 2.0f * u - 0.5f * v, -1.0f + 0.75f * u + 1.5f * v);
  };
  for (bool quad : {false, true}) {
    const LoadedModel loaded = loadDeformers({warp(3, 4, quad, affine)});
    ASSERT_NE(loaded.model, nullptr);
    const float points[][2] = {{0.3f, 0.6f},  {1.0f, 0.5f},  {0.5f, 1.0f},   {-1.0f, 0.5f}, {-0.5f, -0.5f},
                               {2.0f, 2.0f},  {0.5f, -1.0f}, {0.5f, 2.0f},   {2.0f, 0.5f},  {-1.0f, 2.5f},
                               {2.5f, -1.5f}, {-2.5f, 0.5f}, {10.0f, -7.0f}, {0.0f, 0.0f}};
    for (const auto& p : points) {
      const auto expected = affine(p[0], p[1]);
      const auto actual = through(loaded, 0, p[0], p[1]);
      EXPECT_NEAR(actual.first, expected.first, 1e-4f) << p[0] << "," << p[1];
      EXPECT_NEAR(actual.second, expected.second, 1e-4f) << p[0] << "," << p[1];
    }
  }
}

TEST(DeformerTransform, BandsMeetTheGridAtItsEdges) {
  const auto bent = [](float u, float v) { return std::make_pair(u + 0.3f * v * v, v + 0.2f * std::sin(3.0f * u)); };
  const LoadedModel loaded = loadDeformers({warp(2, 3, false, bent)});
  for (float t : {0.1f, 0.5f, 0.9f}) {
    const auto edgeX = through(loaded, 0, 1.0f, t);
    const auto insideX = through(loaded, 0, 0.9999999f, t);
    EXPECT_NEAR(edgeX.first, insideX.first, 1e-4f);
    EXPECT_NEAR(edgeX.second, insideX.second, 1e-4f);
    const auto edgeY = through(loaded, 0, t, 1.0f);
    const auto insideY = through(loaded, 0, t, 0.9999999f);
    EXPECT_NEAR(edgeY.first, insideY.first, 1e-4f);
    EXPECT_NEAR(edgeY.second, insideY.second, 1e-4f);
  }
}

TEST(DeformerTransform, RotationScalesTurnsReflectsAndTranslates) {
  const LoadedModel loaded =
      loadDeformers({rotation("Turn", 90.0f, 2.0f, 3.0f, 2.0f), rotation("Mirror", 0.0f, 2.0f, 3.0f, 1.0f, true)});
  ASSERT_NE(loaded.model, nullptr);
  const auto turned = through(loaded, 0, 1.0f, 0.0f);
  EXPECT_NEAR(turned.first, 2.0f, 1e-5f);
  EXPECT_NEAR(turned.second, 5.0f, 1e-5f);
  const auto mirrored = through(loaded, 1, 1.0f, 0.5f);
  EXPECT_EQ(mirrored.first, 1.0f);
  EXPECT_EQ(mirrored.second, 3.5f);
}

TEST(DeformerTransform, ParentRotationTurnsAndMovesItsChild) {
  rig3::Deformer child = rotation("Child", 10.0f, 1.0f, 0.0f, 1.0f);
  child.parentDeformer = 0;
  const LoadedModel loaded = loadDeformers({rotation("Parent", 90.0f, 0.0f, 0.0f, 3.0f), child});
  ASSERT_NE(loaded.model, nullptr);
  const ModelInstance& m = loaded.instance();
  EXPECT_NEAR(m.rotationAngle[1], 100.0f, 1e-3f);
  EXPECT_NEAR(m.rotationOriginX[1], 0.0f, 1e-5f);
  EXPECT_NEAR(m.rotationOriginY[1], 3.0f, 1e-5f);
  EXPECT_EQ(m.deformerFinalScale[1], 3.0f);
}

TEST(DeformerTransform, RotationUnderACollapsedWarpWarns) {
  rig3::Deformer child = rotation("Child", 0.0f, 0.5f, 0.5f, 1.0f);
  child.parentDeformer = 0;
  LogCapture log;
  const LoadedModel loaded =
      loadDeformers({warp(1, 1, false, [](float, float) { return std::make_pair(4.0f, 4.0f); }), child});
  ASSERT_NE(loaded.model, nullptr);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"[KWM] [W]RotationDeformer: Not found transformed Direction.\n"});
  EXPECT_EQ(loaded.instance().rotationOriginX[0], 4.0f);
}

// Both builds of the array loops round identically.
TEST(DeformerTransform, KernelBuildsAgreeBitForBit) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  const InterpolationKernels& chosen = interpolationKernels();
  const InterpolationKernels& portable = portableInterpolationKernels();
  std::vector<float> x0(203), x1(203), a(203), b(203);
  for (std::size_t i = 0; i < x0.size(); ++i) {
    x0[i] = value(random);
    x1[i] = value(random);
    a[i] = b[i] = value(random);
  }
  chosen.accumulate(a.data(), x0.data(), 0.37f, 203);
  portable.accumulate(b.data(), x0.data(), 0.37f, 203);
  chosen.blendTwo(a.data(), x0.data(), 0.3f, x1.data(), 0.7f, 0.9f, 203);
  portable.blendTwo(b.data(), x0.data(), 0.3f, x1.data(), 0.7f, 0.9f, 203);
  chosen.blendOne(a.data(), x1.data(), 0.6f, 0.45f, 203);
  portable.blendOne(b.data(), x1.data(), 0.6f, 0.45f, 203);
  const RotationCoefficients c{0.3f, -0.9f, 1.1f, 0.2f, 5.0f, -2.0f};
  chosen.rotate(a.data(), a.data(), 101, c);
  portable.rotate(b.data(), b.data(), 101, c);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace kw::rig::test
