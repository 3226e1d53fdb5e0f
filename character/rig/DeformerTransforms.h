#pragma once

#include <cstdint>

#include "character/rig/ModelInstance.h"

// Warp and rotation deformers: the per-update transform of a deformer
// through its parent, and the routine that carries points through one.
namespace kw::rig {

// Updates deformer `d`'s final opacity, scale and colours and, under a
// parent, carries its own points (grid, or origin and angle) into model space.
void transformDeformer(ModelInstance& m, std::int32_t d);

// Carries `points` (x, y) pairs through deformer `d`; `in` may equal `out`.
void transformPoints(const ModelInstance& m, std::int32_t d, const float* in, float* out, std::int32_t points);

}  // namespace kw::rig
