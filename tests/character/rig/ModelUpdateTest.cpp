#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "character/rig/RigSections.h"

#include "tests/character/rig/RigTestSupport.h"
#include "tools/rig3/Rig3SampleModels.h"

namespace kw::rig::test {
namespace {

using rig3::ByteOrder;

// One single-vertex mesh whose x follows its keyforms: the easiest way to
// watch a parameter's interpolation.
rig3::Model lineModel(std::vector<float> keys, std::vector<float> xs, rig3::Parameter p) {
  rig3::Model model;
  model.parameters = {p};
  model.artMeshes.push_back(
      mesh("Line", 1, {{0, keys}}, [&](std::size_t k, std::int32_t) { return std::make_pair(xs[k], 0.0f); }));
  model.groups = {groupOfAll(1)};
  return model;
}

float xAfter(const LoadedModel& loaded, float value) {
  loaded.set(0, value);
  loaded.update();
  return loaded.positions(0)[0];
}

TEST(ModelUpdate, LocatesValuesAmongKeysWithTheirTolerance) {
  rig3::Parameter p = parameter("P", -10.0f, 10.0f);
  p.decimals = 2;  // tolerance 0.01
  const LoadedModel loaded = LoadedModel::load(
      rig3::writeRig3(lineModel({-1.0f, 0.0f, 1.0f, 1.01f}, {10.0f, 20.0f, 40.0f, 80.0f}, p), 5, ByteOrder::Little));
  ASSERT_NE(loaded.model, nullptr);
  EXPECT_EQ(xAfter(loaded, 0.5f), 30.0f);
  EXPECT_EQ(xAfter(loaded, 0.004f), 20.0f);  // on key 0.0 within the tolerance
  EXPECT_EQ(loaded.instance().keyformBindingStates[0].activeCombinations, 1);
  EXPECT_EQ(xAfter(loaded, -0.5f), 15.0f);
  // Keys 1.0 and 1.01 are closer than 1.5 tolerances: no fractional weight.
  EXPECT_EQ(xAfter(loaded, 1.005f), 40.0f);
}

// Out of range disables the mesh and everything under the binding's owner;
// coming back in range sets both change flags and re-enables it.
TEST(ModelUpdate, OutOfRangeBindingDisablesItsObjectsAndChildren) {
  rig3::Model model;
  model.parameters = {parameter("P", -1.0f, 1.0f)};
  rig3::Deformer rotation;
  rotation.id = "Rotation";
  rotation.type = rig3::DeformerType::Rotation;
  rotation.axes = {{0, {0.0f, 1.0f}}};
  rotation.rotationKeyforms.resize(2);
  model.deformers.push_back(rotation);
  model.artMeshes.push_back(mesh(
      "Child", 3, {}, [](std::size_t, std::int32_t v) { return std::make_pair(0.1f * static_cast<float>(v), 0.0f); }));
  model.artMeshes[0].parentDeformer = 0;
  model.artMeshes.push_back(mesh("Free", 3, {}, [](std::size_t, std::int32_t) { return std::make_pair(0.0f, 0.0f); }));
  model.groups = {groupOfAll(2)};
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 5, ByteOrder::Little));
  ASSERT_NE(loaded.model, nullptr);
  const std::uint8_t* flags = kwmGetDrawableDynamicFlags(loaded.model);
  EXPECT_EQ(flags[0], 0x7F);

  loaded.set(0, -0.5f);
  loaded.update();
  EXPECT_EQ(flags[0] & 1, 0);
  EXPECT_EQ(flags[1] & 1, 1);
  EXPECT_EQ(loaded.instance().parameterBindingStates[0].outOfRange, 1);

  loaded.set(0, 0.5f);
  loaded.update();
  EXPECT_EQ(flags[0] & 1, 1);
  EXPECT_EQ(loaded.instance().parameterBindingStates[0].keysChanged, 1);
  EXPECT_EQ(loaded.instance().parameterBindingStates[0].weightChanged, 1);
}

TEST(ModelUpdate, RepeatingParametersWrapAndOthersClamp) {
  rig3::Parameter wrapping = parameter("Angle", -180.0f, 180.0f);
  wrapping.repeat = true;
  const LoadedModel wrapped =
      LoadedModel::load(rig3::writeRig3(lineModel({-180.0f, 180.0f}, {0.0f, 360.0f}, wrapping), 4, ByteOrder::Little));
  ASSERT_NE(wrapped.model, nullptr);
  EXPECT_FLOAT_EQ(xAfter(wrapped, -180.0f + 360.0f * 2.25f), 90.0f);
  EXPECT_EQ(kwmGetParameterValues(wrapped.model)[0], -180.0f + 360.0f * 2.25f);

  const LoadedModel clamped =
      LoadedModel::load(rig3::writeRig3(lineModel({-1.0f, 1.0f}, {0.0f, 2.0f}, parameter("P")), 4, ByteOrder::Little));
  EXPECT_EQ(xAfter(clamped, 5.0f), 2.0f);
  EXPECT_EQ(kwmGetParameterValues(clamped.model)[0], 1.0f);
}

// Grids over two and three parameters interpolate multilinear data exactly.
TEST(ModelUpdate, KeyformGridsOverSeveralParameters) {
  const auto f = [](float a, float b, float c) { return 1.0f + 2.0f * a - 3.0f * b + 0.5f * c + a * b; };
  const std::vector<float> keysA = {-1.0f, 0.0f, 1.0f};
  const std::vector<float> keysB = {0.0f, 1.0f};
  const std::vector<float> keysC = {-1.0f, 1.0f};
  for (int dimensions : {2, 3}) {
    rig3::Model model;
    model.parameters = {parameter("A"), parameter("B"), parameter("C")};
    std::vector<rig3::Axis> axes = {{0, keysA}, {1, keysB}};
    if (dimensions == 3) axes.push_back({2, keysC});
    model.artMeshes.push_back(mesh("Grid", 1, axes, [&](std::size_t k, std::int32_t) {
      const float a = keysA[k % 3];
      const float b = keysB[(k / 3) % 2];
      const float c = dimensions == 3 ? keysC[k / 6] : 0.0f;
      return std::make_pair(f(a, b, c), 0.0f);
    }));
    const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 2, ByteOrder::Little));
    ASSERT_NE(loaded.model, nullptr);
    const float point[3] = {0.25f, 0.5f, dimensions == 3 ? -0.5f : 0.0f};
    for (int p = 0; p < 3; ++p) loaded.set(p, point[p]);
    loaded.update();
    EXPECT_NEAR(loaded.positions(0)[0], f(point[0], point[1], point[2]), 1e-5f) << dimensions;
    EXPECT_EQ(loaded.instance().keyformBindingStates[0].activeCombinations, 1 << dimensions);
  }
}

TEST(ModelUpdate, DrawOrdersRoundUpFromJustBelowAWholeNumber) {
  rig3::Model model = lineModel({0.0f, 1.0f}, {0.0f, 0.0f}, parameter("P", 0.0f, 1.0f));
  model.artMeshes[0].keyforms[0].drawOrder = 499.999f;
  model.artMeshes[0].keyforms[1].drawOrder = 500.0f;
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 3, ByteOrder::Little));
  loaded.set(0, 0.5f);
  loaded.update();
  EXPECT_EQ(loaded.instance().meshDrawOrder[0], 500);
}

// Render orders follow draw orders within a group, a part reserving a
// block for its sub-group; out-of-range draw orders are clamped to the
// group's ends instead of indexing past the buckets.
TEST(ModelUpdate, RenderOrdersFollowDrawOrderGroups) {
  rig3::Model model;
  model.parameters = {parameter("P")};
  const float drawOrders[4] = {700.0f, 100.0f, 400.0f, 5000.0f};
  for (int a = 0; a < 4; ++a) {
    std::string id = "Mesh" + std::to_string(a);
    model.artMeshes.push_back(
        mesh(id.c_str(), 3, {}, [](std::size_t, std::int32_t) { return std::make_pair(0.0f, 0.0f); }));
    model.artMeshes.back().keyforms[0].drawOrder = drawOrders[a];
  }
  rig3::Part part;
  part.id = "Part";
  part.keyforms = {{300.0f}};
  model.parts.push_back(part);
  rig3::DrawOrderGroup top;
  top.objects = {{rig3::DrawOrderObject::Type::ArtMesh, 0, -1},
                 {rig3::DrawOrderObject::Type::Part, 0, 1},
                 {rig3::DrawOrderObject::Type::ArtMesh, 3, -1}};
  rig3::DrawOrderGroup sub;
  sub.objects = {{rig3::DrawOrderObject::Type::ArtMesh, 2, -1}, {rig3::DrawOrderObject::Type::ArtMesh, 1, -1}};
  model.groups = {top, sub};
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 1, ByteOrder::Big));
  ASSERT_NE(loaded.model, nullptr);
  const std::int32_t* order = kwmGetDrawableRenderOrders(loaded.model);
  EXPECT_EQ(order[1], 0);
  EXPECT_EQ(order[2], 1);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[3], 3);
}

TEST(ModelUpdate, FlipsEnabledMeshesWhenTheVerticalAxisRunsTheOtherWay) {
  rig3::Model model;
  model.canvas.verticalAxisUp = false;
  model.parameters = {parameter("P")};
  for (const char* id : {"On", "Off"}) {
    model.artMeshes.push_back(mesh(
        id, 3, {}, [](std::size_t, std::int32_t v) { return std::make_pair(0.0f, 1.0f + static_cast<float>(v)); }));
  }
  model.artMeshes[1].enabled = false;
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 4, ByteOrder::Little));
  EXPECT_EQ(loaded.positions(0)[1], -1.0f);
  EXPECT_EQ(loaded.positions(1)[1], 0.0f);  // never interpolated, never flipped
  loaded.update();
  EXPECT_EQ(loaded.positions(0)[3], -2.0f);
}

TEST(ModelUpdate, DynamicFlagsDescribeTheUpdateAfterAReset) {
  rig3::Model model = lineModel({-1.0f, 1.0f}, {0.0f, 1.0f}, parameter("P"));
  model.artMeshes[0].keyforms[0].opacity = 0.0f;
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 4, ByteOrder::Little));
  std::uint8_t* flags = kwmGetDrawableDynamicFlags(loaded.model);
  EXPECT_EQ(flags[0], 0x7F);  // opacity 0.5 at the default

  kwmResetDrawableDynamicFlags(loaded.model);
  loaded.set(0, -1.0f);  // opacity 0: hidden
  loaded.update();
  EXPECT_EQ(flags[0], 0x02 | 0x04 | 0x20);

  loaded.set(0, 1.0f);  // visible again, without a reset
  loaded.update();
  EXPECT_EQ(flags[0], 0x01 | 0x02 | 0x04 | 0x20);

  kwmResetDrawableDynamicFlags(loaded.model);
  loaded.update();
  EXPECT_EQ(flags[0], 0x01 | 0x20);
}

// The line model with a blend-shape parameter "Blend" over `keys` whose
// shape moves the line's x to `xs` (one keyform per key).
rig3::Model blendShapeModel(std::vector<float> keys, std::int32_t baseKey, const std::vector<float>& xs,
                            std::vector<rig3::Constraint> constraints = {}) {
  rig3::Model model = lineModel({-1.0f, 1.0f}, {0.0f, 0.0f}, parameter("P"));
  rig3::Parameter blendParameter = parameter("Blend", keys.front(), keys.back());
  blendParameter.blendShape = true;
  model.parameters.push_back(blendParameter);
  rig3::BlendShape shape;
  shape.family = rig3::BlendTarget::ArtMesh;
  shape.target = 0;
  shape.parameter = 1;
  shape.keys = std::move(keys);
  shape.baseKey = baseKey;
  for (float x : xs) {
    rig3::ArtMeshKeyform keyform;
    keyform.positions = {x, 0.0f};
    shape.artMeshKeyforms.push_back(keyform);
  }
  shape.constraints = std::move(constraints);
  model.blendShapes.push_back(shape);
  return model;
}

// Blend shapes add nothing on their base key and the next keyform times
// the weight between it and the next key, scaled by their constraint.
TEST(ModelUpdate, BlendShapesAddWeightedKeyformsUnderTheirConstraint) {
  const rig3::Model model = blendShapeModel({0.0f, 1.0f}, 0, {100.0f, 8.0f}, {{0, {-1.0f, 1.0f}, {0.0f, 1.0f}}});
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 4, ByteOrder::Little));
  ASSERT_NE(loaded.model, nullptr);

  const auto xAt = [&](float p, float blend) {
    loaded.set(0, p);
    loaded.set(1, blend);
    loaded.update();
    return loaded.positions(0)[0];
  };
  EXPECT_EQ(xAt(1.0f, 0.0f), 0.0f);   // on the base key
  EXPECT_EQ(xAt(1.0f, 0.25f), 2.0f);  // 8 × 0.25
  EXPECT_EQ(xAt(0.0f, 0.25f), 1.0f);  // constraint weight 0.5 at P = 0
  EXPECT_EQ(xAt(0.0f, 1.0f), 4.0f);
}

// A base key in the middle or at the end of the keys: the base keyform
// never adds anything, a key on either side of it adds its own keyform
// scaled toward the base, and the last key beyond the base adds all of its
// keyform.
TEST(ModelUpdate, BlendShapesWithALaterBaseKey) {
  struct Sample {
    float blend;
    float x;
  };
  struct Case {
    const char* name;
    std::vector<float> keys;
    std::int32_t baseKey;
    std::vector<float> xs;  // one keyform per key; the base keyform's value must never show
    std::vector<Sample> samples;
  };
  const std::vector<Case> cases = {
      {"base in the middle",
       {-1.0f, 0.0f, 1.0f},
       1,
       {10.0f, 999.0f, 4.0f},
       {{-1.0f, 10.0f}, {-0.5f, 5.0f}, {0.0f, 0.0f}, {0.5f, 2.0f}, {1.0f, 4.0f}}},
      {"base last", {0.0f, 1.0f}, 1, {6.0f, 999.0f}, {{0.0f, 6.0f}, {0.5f, 3.0f}, {1.0f, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rig3::Model model = blendShapeModel(c.keys, c.baseKey, c.xs);
    const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 4, ByteOrder::Little));
    ASSERT_NE(loaded.model, nullptr);
    for (const Sample& sample : c.samples) {
      loaded.set(0, 0.0f);
      loaded.set(1, sample.blend);
      loaded.update();
      EXPECT_FLOAT_EQ(loaded.positions(0)[0], sample.x) << "blend " << sample.blend;
    }
  }
}

TEST(ModelUpdate, GluesPullPairedVerticesTogether) {
  rig3::Model model;
  model.parameters = {parameter("P")};
  model.artMeshes.push_back(
      mesh("A", 3, {}, [](std::size_t, std::int32_t v) { return std::make_pair(0.0f, float(v)); }));
  model.artMeshes.push_back(
      mesh("B", 3, {}, [](std::size_t, std::int32_t v) { return std::make_pair(4.0f, float(v)); }));
  rig3::Glue glue;
  glue.id = "Glue";
  glue.firstMesh = 0;
  glue.secondMesh = 1;
  glue.pairs = {{1, 1, 0.5f, 0.25f}};
  glue.axes = {{0, {-1.0f, 1.0f}}};
  glue.keyforms = {{0.0f}, {1.0f}};
  model.glues.push_back(glue);
  const LoadedModel loaded = LoadedModel::load(rig3::writeRig3(model, 3, ByteOrder::Little));
  ASSERT_NE(loaded.model, nullptr);
  loaded.set(0, 1.0f);
  loaded.update();
  EXPECT_EQ(loaded.positions(0)[2], 2.0f);  // 0 + 0.5 × (4 - 0)
  EXPECT_EQ(loaded.positions(1)[2], 3.0f);  // 4 + (0 - 4) × 0.25
  EXPECT_EQ(loaded.positions(0)[0], 0.0f);  // unpaired vertices stay
}

// A damaged file may list one parameter binding under two parameters; the
// second can then clear the change flags the first set. The update must
// still fill every combination slot it reads.
TEST(ModelUpdate, SharedParameterBindingStillFillsNewCombinations) {
  rig3::Model model;
  rig3::Parameter c = parameter("C");
  c.defaultValue = 0.25f;
  model.parameters = {parameter("A"), parameter("B"), c};
  const std::vector<float> keys = {-1.0f, 0.0f, 1.0f};
  model.artMeshes.push_back(mesh("Plane", 1, {{0, keys}, {2, keys}}, [&](std::size_t k, std::int32_t) {
    return std::make_pair(keys[k % 3] + 10.0f * keys[k / 3], 0.0f);
  }));
  std::vector<std::uint8_t> file = rig3::writeRig3(model, 4, ByteOrder::Little);
  const auto setInt = [&](int section, int n, std::int32_t value) {
    std::int32_t offset;
    std::memcpy(&offset, file.data() + kOffsetTableStart + 4 * section, 4);
    std::memcpy(file.data() + offset + 4 * n, &value, 4);
  };
  setInt(SecParameterFirstBinding, 1, 0);  // B lists A's binding too
  setInt(SecParameterBindingCount, 1, 1);
  const LoadedModel loaded = LoadedModel::load(file);
  ASSERT_NE(loaded.model, nullptr);
  loaded.set(0, 0.5f);
  loaded.update();
  loaded.set(2, 0.5f);
  loaded.update();
  EXPECT_NEAR(loaded.positions(0)[0], 0.5f + 10.0f * 0.5f, 1e-5f);
}

// An instance updated frame after frame, reusing its caches, shows what a
// fresh instance computes from scratch for the same parameter values.
TEST(ModelUpdate, IncrementalUpdatesMatchAFreshEvaluation) {
  rig3::CharacterShape shape;
  shape.parameters = 10;
  shape.deformers = 8;
  shape.artMeshes = 16;
  shape.verticesPerMesh = 8;
  const std::vector<std::uint8_t> file = rig3::writeRig3(rig3::characterModel(shape, 5), 5, ByteOrder::Little);
  const LoadedModel running = LoadedModel::load(file);
  ASSERT_NE(running.model, nullptr);
  std::mt19937 random(7);
  const std::int32_t parameters = kwmGetParameterCount(running.model);
  std::vector<float> values(kwmGetParameterValues(running.model), kwmGetParameterValues(running.model) + parameters);
  for (int frame = 0; frame < 40; ++frame) {
    // A few parameters move each frame, some onto keys, some between.
    for (int moves = 0; moves < 3; ++moves) {
      const std::int32_t p = static_cast<std::int32_t>(random() % static_cast<unsigned>(parameters));
      values[p] = static_cast<float>(static_cast<int>(random() % 9)) / 4.0f - 1.0f;
      if (p == parameters - 1) values[p] = values[p] < 0 ? -values[p] : values[p];
    }
    for (std::int32_t p = 0; p < parameters; ++p) running.set(p, values[p]);
    running.update();

    // A fresh instance evaluating everything, as its first update does.
    const LoadedModel fresh = LoadedModel::load(file);
    for (std::int32_t p = 0; p < parameters; ++p) fresh.set(p, values[p]);
    fresh.instance().firstUpdate = 1;
    fresh.update();
    for (std::int32_t d = 0; d < kwmGetDrawableCount(fresh.model); ++d) {
      ASSERT_EQ(running.instance().meshEnabled[d], fresh.instance().meshEnabled[d]) << frame;
      if (fresh.instance().meshEnabled[d] == 0) continue;
      ASSERT_EQ(running.positions(d), fresh.positions(d)) << "frame " << frame << " drawable " << d;
      ASSERT_EQ(kwmGetDrawableOpacities(running.model)[d], kwmGetDrawableOpacities(fresh.model)[d]);
      ASSERT_EQ(kwmGetDrawableRenderOrders(running.model)[d], kwmGetDrawableRenderOrders(fresh.model)[d]);
    }
  }
}

}  // namespace
}  // namespace kw::rig::test
