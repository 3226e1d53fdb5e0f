#pragma once

#include "character/rig/ModelInstance.h"

// One update of a model instance: parameter values and part opacities in,
// vertex positions, opacities, colours, draw and render orders and dynamic
// flags out. Incremental: unchanged parameters leave their bindings and the
// objects' cached keyform data alone.
namespace kw::rig {

void updateModel(ModelInstance& m);

// The steps, in the order the update runs them.
void updateParameters(ModelInstance& m);
void updateParameterBindings(ModelInstance& m);
void updateBlendBindings(ModelInstance& m);
void updateKeyformBindings(ModelInstance& m);
void updateBlendKeyformBindings(ModelInstance& m);
void updateParts(ModelInstance& m);
void updateDeformers(ModelInstance& m);
void updateArtMeshes(ModelInstance& m);
void updateGlueIntensities(ModelInstance& m);
void applyBlendShapes(ModelInstance& m);
void applyTransforms(ModelInstance& m);
void applyGlues(ModelInstance& m);
void flipVertically(ModelInstance& m);
void updateRenderOrders(ModelInstance& m);
void updateDynamicFlags(ModelInstance& m);

// Float to integer through the project's checked conversion, truncating
// toward zero and clamped into 32 bits.
std::int32_t truncateToInt32(float value);

}  // namespace kw::rig
