#include "tools/rig3/Rig3SampleModels.h"

#include <cstdio>
#include <string>

namespace kw::rig3 {

namespace {

// A small deterministic generator, so that a seed always gives one model.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  float next(float amplitude) {
    state_ = state_ * 1664525u + 1013904223u;
    return amplitude * (static_cast<float>(state_ >> 8) / 16777216.0f * 2.0f - 1.0f);
  }

 private:
  std::uint32_t state_;
};

std::string numbered(const char* prefix, std::int32_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d", prefix, n);
  return text;
}

const std::vector<float> kKeys = {-1.0f, 0.0f, 1.0f};

// Grid points of a warp: a square from `lo` to `hi`, nudged per keyform.
std::vector<float> warpGrid(std::int32_t rows, std::int32_t columns, float lo, float hi, Noise& noise, float nudge) {
  std::vector<float> points;
  for (std::int32_t r = 0; r <= rows; ++r) {
    for (std::int32_t c = 0; c <= columns; ++c) {
      points.push_back(lo + (hi - lo) * static_cast<float>(c) / static_cast<float>(columns) + noise.next(nudge));
      points.push_back(lo + (hi - lo) * static_cast<float>(r) / static_cast<float>(rows) + noise.next(nudge));
    }
  }
  return points;
}

}  // namespace

Model characterModel(const CharacterShape& shape, int version) {
  Model model;
  Noise noise(shape.seed);
  const bool blend = shape.withBlendShapes && version >= 4;

  for (std::int32_t p = 0; p < shape.parameters; ++p) {
    Parameter parameter;
    parameter.id = numbered("Param", p);
    parameter.repeat = p == 3;
    model.parameters.push_back(parameter);
  }
  const std::int32_t blendParameter = static_cast<std::int32_t>(model.parameters.size());
  if (blend) {
    Parameter parameter;
    parameter.id = "ParamBlend";
    parameter.minimum = 0.0f;
    parameter.maximum = 1.0f;
    parameter.blendShape = true;
    model.parameters.push_back(parameter);
  }
  const auto axis = [&](std::int32_t n) { return Axis{n % shape.parameters, kKeys}; };

  // A root part and four children; the first child's draw order moves.
  for (std::int32_t p = 0; p < 5; ++p) {
    Part part;
    part.id = numbered("Part", p);
    part.parent = p == 0 ? -1 : 0;
    if (p == 1) {
      part.axes = {axis(5)};
      part.keyforms = {{450.0f}, {500.0f}, {550.0f}};
    } else {
      part.keyforms = {{500.0f}};
    }
    model.parts.push_back(part);
  }

  // Chains of four: warp, rotation under it, warp under that, rotation under that.
  for (std::int32_t d = 0; d < shape.deformers; ++d) {
    Deformer deformer;
    deformer.id = numbered("Deformer", d);
    deformer.parentPart = 1 + d % 4;
    deformer.parentDeformer = d % 4 == 0 ? -1 : d - 1;
    deformer.axes = {axis(d * 7 + 2)};
    const bool warp = d % 2 == 0;
    if (warp) {
      deformer.type = DeformerType::Warp;
      deformer.rows = 4;
      deformer.columns = 4;
      deformer.quad = d % 4 == 2;
      const float lo = d % 4 == 0 ? -1.0f : -0.3f;
      const float hi = d % 4 == 0 ? 1.0f : 0.3f;
      for (std::size_t k = 0; k < kKeys.size(); ++k) {
        WarpKeyform keyform;
        keyform.points = warpGrid(4, 4, lo, hi, noise, 0.02f);
        keyform.colors.multiply[0] = 1.0f - 0.1f * static_cast<float>(k);
        keyform.colors.screen[2] = 0.05f * static_cast<float>(k);
        deformer.warpKeyforms.push_back(keyform);
      }
    } else {
      deformer.type = DeformerType::Rotation;
      for (float key : kKeys) {
        RotationKeyform keyform;
        keyform.angle = 15.0f * key;
        keyform.originX = 0.5f;
        keyform.originY = 0.5f;
        keyform.scale = 1.0f + 0.05f * key;
        deformer.rotationKeyforms.push_back(keyform);
      }
    }
    model.deformers.push_back(deformer);
  }

  // Art meshes: a strip of vertices, keyforms over two parameters.
  for (std::int32_t a = 0; a < shape.artMeshes; ++a) {
    ArtMesh mesh;
    mesh.id = numbered("ArtMesh", a);
    mesh.parentPart = 1 + a % 4;
    mesh.parentDeformer = shape.deformers > 0 ? a % shape.deformers : -1;
    const bool underWarp = mesh.parentDeformer >= 0 && model.deformers[mesh.parentDeformer].type == DeformerType::Warp;
    const float lo = underWarp ? 0.1f : -0.2f;
    const float span = underWarp ? 0.8f : 0.4f;
    const std::int32_t columns = shape.verticesPerMesh / 2;
    for (std::int32_t v = 0; v < 2 * columns; ++v) {
      mesh.uvs.push_back(static_cast<float>(v / 2) / static_cast<float>(columns));
      mesh.uvs.push_back(static_cast<float>(v % 2));
    }
    for (std::int32_t v = 0; v + 2 < 2 * columns; ++v) {
      mesh.indices.push_back(static_cast<std::uint16_t>(v));
      mesh.indices.push_back(static_cast<std::uint16_t>(v + 1));
      mesh.indices.push_back(static_cast<std::uint16_t>(v + 2));
    }
    if (a % 10 == 1) mesh.masks = {-1, a - 1};
    mesh.axes = {axis(a * 3), axis(a * 5 + 1)};
    for (float k1 : kKeys) {
      for (float k0 : kKeys) {
        ArtMeshKeyform keyform;
        keyform.opacity = 1.0f - 0.2f * (k0 < 0 ? -k0 : k0);
        keyform.drawOrder = 300.0f + static_cast<float>((a * 37) % 400) + 10.0f * k1;
        keyform.colors.multiply[1] = 1.0f - 0.1f * (k1 + 1.0f);
        for (std::size_t i = 0; i < mesh.uvs.size(); i += 2) {
          keyform.positions.push_back(lo + span * mesh.uvs[i] + 0.05f * k0 + noise.next(0.01f));
          keyform.positions.push_back(lo + span * mesh.uvs[i + 1] + 0.05f * k1 + noise.next(0.01f));
        }
        mesh.keyforms.push_back(keyform);
      }
    }
    model.artMeshes.push_back(mesh);
  }

  if (shape.artMeshes >= 2) {
    Glue glue;
    glue.id = "Glue00";
    glue.firstMesh = 0;
    glue.secondMesh = 1;
    glue.pairs = {{0, 1, 0.5f, 0.5f}, {2, 3, 0.3f, 0.7f}};
    glue.axes = {axis(9)};
    glue.keyforms = {{0.0f}, {0.5f}, {1.0f}};
    model.glues.push_back(glue);
  }

  // Group 0 orders the meshes of parts 2 to 4 and part 1, whose meshes are
  // ordered by group 1.
  DrawOrderGroup top;
  DrawOrderGroup sub;
  top.objects.push_back({DrawOrderObject::Type::Part, 1, 1});
  for (std::int32_t a = 0; a < shape.artMeshes; ++a) {
    DrawOrderGroup& group = a % 4 == 0 ? sub : top;
    group.objects.push_back({DrawOrderObject::Type::ArtMesh, a, -1});
  }
  model.groups = {top, sub};

  if (blend && shape.artMeshes > 0) {
    BlendShape shapeOfMesh;
    shapeOfMesh.family = BlendTarget::ArtMesh;
    shapeOfMesh.target = 0;
    shapeOfMesh.parameter = blendParameter;
    shapeOfMesh.keys = {0.0f, 1.0f};
    shapeOfMesh.baseKey = 0;
    for (int k = 0; k < 2; ++k) {
      ArtMeshKeyform keyform;
      keyform.opacity = 0.0f;
      keyform.drawOrder = k == 0 ? 0.0f : 20.0f;
      keyform.positions.assign(model.artMeshes[0].uvs.size(), k == 0 ? 0.0f : 0.1f);
      keyform.colors.multiply[0] = keyform.colors.multiply[1] = keyform.colors.multiply[2] = 0.0f;
      shapeOfMesh.artMeshKeyforms.push_back(keyform);
    }
    shapeOfMesh.constraints = {{0, {-1.0f, 1.0f}, {0.0f, 1.0f}}};
    model.blendShapes.push_back(shapeOfMesh);
    if (shape.deformers > 0) {
      BlendShape shapeOfWarp;
      shapeOfWarp.family = BlendTarget::Warp;
      shapeOfWarp.target = 0;
      shapeOfWarp.parameter = blendParameter;
      shapeOfWarp.keys = {0.0f, 1.0f};
      for (int k = 0; k < 2; ++k) {
        WarpKeyform keyform;
        keyform.opacity = 0.0f;
        keyform.points.assign(2 * 25, k == 0 ? 0.0f : 0.05f);
        keyform.colors.multiply[0] = keyform.colors.multiply[1] = keyform.colors.multiply[2] = 0.0f;
        shapeOfWarp.warpKeyforms.push_back(keyform);
      }
      model.blendShapes.push_back(shapeOfWarp);
    }
    if (version >= 5) {
      BlendShape shapeOfPart;
      shapeOfPart.family = BlendTarget::Part;
      shapeOfPart.target = 2;
      shapeOfPart.parameter = blendParameter;
      shapeOfPart.keys = {0.0f, 1.0f};
      shapeOfPart.partKeyforms = {{0.0f}, {100.0f}};
      model.blendShapes.push_back(shapeOfPart);
      if (shape.deformers > 1) {
        BlendShape shapeOfRotation;
        shapeOfRotation.family = BlendTarget::Rotation;
        shapeOfRotation.target = 0;
        shapeOfRotation.parameter = blendParameter;
        shapeOfRotation.keys = {0.0f, 1.0f};
        RotationKeyform none;
        none.scale = 0.0f;
        none.opacity = 0.0f;
        none.colors.multiply[0] = none.colors.multiply[1] = none.colors.multiply[2] = 0.0f;
        RotationKeyform turn = none;
        turn.angle = 30.0f;
        shapeOfRotation.rotationKeyforms = {none, turn};
        model.blendShapes.push_back(shapeOfRotation);
      }
      if (!model.glues.empty()) {
        BlendShape shapeOfGlue;
        shapeOfGlue.family = BlendTarget::Glue;
        shapeOfGlue.target = 0;
        shapeOfGlue.parameter = blendParameter;
        shapeOfGlue.keys = {0.0f, 1.0f};
        shapeOfGlue.glueKeyforms = {{0.0f}, {-0.5f}};
        model.blendShapes.push_back(shapeOfGlue);
      }
    }
  }
  return model;
}

}  // namespace kw::rig3
