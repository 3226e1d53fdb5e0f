#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A small description of a character model, from which the writer builds a
// rig3 file of any version. Indices refer to positions in the model's lists.
namespace kw::rig3 {

// One parameter axis of an object's keyform grid: the keys (ascending) at
// which the object has keyforms. The first axis varies fastest.
struct Axis {
  std::int32_t parameter = 0;
  std::vector<float> keys;
};

struct Colors {
  float multiply[3] = {1.0f, 1.0f, 1.0f};
  float screen[3] = {0.0f, 0.0f, 0.0f};
};

struct Parameter {
  std::string id;
  float minimum = -1.0f;
  float maximum = 1.0f;
  float defaultValue = 0.0f;
  bool repeat = false;
  std::int32_t decimals = 3;
  bool blendShape = false;  // a blend-shape parameter (version 4 and later)
};

struct PartKeyform {
  float drawOrder = 500.0f;
};

struct Part {
  std::string id;
  std::int32_t parent = -1;
  bool visible = true;
  bool enabled = true;
  std::vector<Axis> axes;
  std::vector<PartKeyform> keyforms;  // one per grid point of the axes
};

struct WarpKeyform {
  float opacity = 1.0f;
  std::vector<float> points;  // (rows + 1) × (columns + 1) x, y pairs, row-major
  Colors colors;
};

struct RotationKeyform {
  float opacity = 1.0f;
  float angle = 0.0f;
  float originX = 0.0f;
  float originY = 0.0f;
  float scale = 1.0f;
  bool reflectX = false;
  bool reflectY = false;
  Colors colors;
};

enum class DeformerType { Warp = 0, Rotation = 1 };

struct Deformer {
  std::string id;
  DeformerType type = DeformerType::Warp;
  std::int32_t parentPart = -1;
  std::int32_t parentDeformer = -1;
  bool visible = true;
  bool enabled = true;
  std::vector<Axis> axes;
  // Warp deformers.
  std::int32_t rows = 1;
  std::int32_t columns = 1;
  bool quad = false;
  std::vector<WarpKeyform> warpKeyforms;
  // Rotation deformers.
  float baseAngle = 0.0f;
  std::vector<RotationKeyform> rotationKeyforms;
};

struct ArtMeshKeyform {
  float opacity = 1.0f;
  float drawOrder = 500.0f;
  std::vector<float> positions;  // x, y per vertex
  Colors colors;
};

struct ArtMesh {
  std::string id;
  std::int32_t parentPart = -1;
  std::int32_t parentDeformer = -1;
  std::int32_t texture = 0;
  std::uint8_t constantFlags = 0;
  bool visible = true;
  bool enabled = true;
  std::vector<float> uvs;              // u, v per vertex; sets the vertex count
  std::vector<std::uint16_t> indices;  // three per triangle
  std::vector<std::int32_t> masks;     // masking art meshes; negative entries mean none
  std::vector<Axis> axes;
  std::vector<ArtMeshKeyform> keyforms;
};

struct GluePair {
  std::uint16_t firstVertex = 0;
  std::uint16_t secondVertex = 0;
  float firstWeight = 0.5f;
  float secondWeight = 0.5f;
};

struct GlueKeyform {
  float intensity = 1.0f;
};

struct Glue {
  std::string id;
  std::int32_t firstMesh = 0;
  std::int32_t secondMesh = 0;
  std::vector<GluePair> pairs;
  std::vector<Axis> axes;
  std::vector<GlueKeyform> keyforms;
};

struct DrawOrderObject {
  enum class Type { ArtMesh = 0, Part = 1 };
  Type type = Type::ArtMesh;
  std::int32_t index = 0;
  std::int32_t subGroup = -1;  // for a part: the group that orders its children
};

struct DrawOrderGroup {
  std::vector<DrawOrderObject> objects;
  std::int32_t minimum = 0;
  std::int32_t maximum = 1000;
};

struct Constraint {
  std::int32_t parameter = -1;
  std::vector<float> keys;
  std::vector<float> weights;
};

enum class BlendTarget { Part, Warp, Rotation, ArtMesh, Glue };

// Keyforms added to a target, one per key of a blend-shape parameter; the
// keyform of the base key is stored too but adds nothing. Warp and art mesh
// targets need version 4, the others version 5. `target` indexes the
// family's own list (warp and rotation deformers count within their type,
// in the order of the model's deformer list).
struct BlendShape {
  BlendTarget family = BlendTarget::ArtMesh;
  std::int32_t target = 0;
  std::int32_t parameter = 0;
  std::vector<float> keys;
  std::int32_t baseKey = 0;
  std::vector<PartKeyform> partKeyforms;
  std::vector<WarpKeyform> warpKeyforms;
  std::vector<RotationKeyform> rotationKeyforms;
  std::vector<ArtMeshKeyform> artMeshKeyforms;
  std::vector<GlueKeyform> glueKeyforms;
  std::vector<Constraint> constraints;
};

struct Canvas {
  float pixelsPerUnit = 1000.0f;
  float originX = 500.0f;
  float originY = 500.0f;
  float width = 1000.0f;
  float height = 1000.0f;
  bool verticalAxisUp = true;  // canvas flag bit 0
};

struct Model {
  Canvas canvas;
  std::vector<Parameter> parameters;
  std::vector<Part> parts;
  std::vector<Deformer> deformers;
  std::vector<ArtMesh> artMeshes;
  std::vector<Glue> glues;
  std::vector<DrawOrderGroup> groups;
  std::vector<BlendShape> blendShapes;
};

}  // namespace kw::rig3
