#pragma once

#include <cstdint>

#include "tools/rig3/Rig3Model.h"

// Procedural models for tests, benchmarks and the command-line generator.
namespace kw::rig3 {

struct CharacterShape {
  std::int32_t parameters = 60;
  std::int32_t deformers = 40;  // alternating warp and rotation, nested in chains
  std::int32_t artMeshes = 100;
  std::int32_t verticesPerMesh = 60;
  std::uint32_t seed = 1;
  bool withBlendShapes = true;  // used only when the version allows them
};

// A character-sized model: parts in two levels, deformer chains, art meshes
// with keyforms over two parameters, masks, a glue, draw order groups with a
// sub-group, and (for version 4 and later) blend shapes with a constraint.
Model characterModel(const CharacterShape& shape, int version);

}  // namespace kw::rig3
