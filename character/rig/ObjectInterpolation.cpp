#include <cstring>

#include "character/rig/InterpolationKernels.h"
#include "character/rig/ModelUpdate.h"
#include "character/rig/RigLog.h"

// Enabled states, keyform caches and the interpolation of every object
// family over its active keyform combinations.
namespace kw::rig {

namespace {

// Which slots of an object's cache to refresh this update.
struct Refresh {
  bool keys = false;
  bool weights = false;
};

// Copies the binding's combination count and, as they changed, its
// weights; returns whether the keyform data must be fetched again.
template <class Slot>
Refresh refreshCache(const ModelInstance& m, KeyformCache& cache, Slot* slots) {
  const KeyformBindingState& b = m.keyformBindingStates[cache.binding];
  Refresh refresh;
  if (b.keysChanged == 0 && b.weightsChanged == 0) return refresh;
  // A new combination count always comes with new keys in a sound file; a
  // file whose parameters share a binding can lose that flag, and the new
  // slots must still be filled before they are read.
  const bool countChanged = cache.activeCombinations != b.activeCombinations;
  cache.activeCombinations = b.activeCombinations;
  refresh.keys = b.keysChanged != 0 || countChanged;
  refresh.weights = b.weightsChanged != 0 || countChanged;
  if (refresh.weights) {
    for (std::int32_t c = 0; c < cache.activeCombinations; ++c) slots[c].weight = b.combinationWeight[c];
  }
  return refresh;
}

void fetchColors(const ModelInstance& m, float* colors, std::int32_t index) {
  const RigTables& t = m.t;
  colors[0] = t.f32(SecMultiplyRed)[index];
  colors[1] = t.f32(SecMultiplyGreen)[index];
  colors[2] = t.f32(SecMultiplyBlue)[index];
  colors[3] = t.f32(SecScreenRed)[index];
  colors[4] = t.f32(SecScreenGreen)[index];
  colors[5] = t.f32(SecScreenBlue)[index];
}

// A float property: the products are rounded one by one and summed in
// combination order, starting from 0.
template <class Slot, class Get>
float interpolate(const Slot* slots, std::int32_t count, Get get) {
  float sum = 0.0f;
  for (std::int32_t c = 0; c < count; ++c) {
    const float product = slots[c].weight * get(slots[c]);
    sum = sum + product;
  }
  return sum;
}

// Draw orders: the same sum, nudged up by 0.001 so that values a rounding
// error below a whole number land on it, then truncated.
template <class Slot, class Get>
std::int32_t interpolateInteger(const Slot* slots, std::int32_t count, Get get) {
  return truncateToInt32(interpolate(slots, count, get) + 0.001f);
}

template <class Slot>
void interpolateColors(const Slot* slots, std::int32_t count, float* multiply, float* screen) {
  float channels[6];
  for (int k = 0; k < 6; ++k) {
    channels[k] = interpolate(slots, count, [k](const Slot& s) { return s.colors[k]; });
  }
  multiply[0] = channels[0];
  multiply[1] = channels[1];
  multiply[2] = channels[2];
  multiply[3] = 1.0f;
  screen[0] = channels[3];
  screen[1] = channels[4];
  screen[2] = channels[5];
  screen[3] = 1.0f;
}

template <class Slot>
void interpolatePoints(const Slot* slots, std::int32_t count, const float* Slot::*points, float* out,
                       std::int32_t floats) {
  const InterpolationKernels& kernels = interpolationKernels();
  std::memset(out, 0, static_cast<std::size_t>(floats) * sizeof(float));
  for (std::int32_t c = 0; c < count; ++c) kernels.accumulate(out, slots[c].*points, slots[c].weight, floats);
}

bool parentEnabled(const std::int32_t* enabled, std::int32_t parent) { return parent < 0 || enabled[parent] != 0; }

}  // namespace

void updateParts(ModelInstance& m) {
  const RigTables& t = m.t;
  const std::int32_t* fileEnabled = t.i32(SecPartEnabled);
  const std::int32_t* parents = t.i32(SecPartParent);
  for (std::int32_t p = 0; p < m.parts; ++p) {
    const bool on = fileEnabled[p] != 0 && parentEnabled(m.partEnabled, parents[p]) &&
                    m.keyformBindingStates[m.partCache[p].binding].outOfRange == 0;
    m.partEnabled[p] = on ? 1 : 0;
  }
  const float* drawOrders = t.f32(SecPartKeyformDrawOrder);
  for (std::int32_t p = 0; p < m.parts; ++p) {
    KeyformCache& cache = m.partCache[p];
    PartSlot* slots = m.partSlots + cache.firstSlot;
    const Refresh refresh = refreshCache(m, cache, slots);
    if (refresh.keys) {
      const KeyformBindingState& b = m.keyformBindingStates[cache.binding];
      const std::int32_t first = t.i32(SecPartFirstKeyform)[p];
      for (std::int32_t c = 0; c < cache.activeCombinations; ++c)
        slots[c].drawOrder = drawOrders[first + b.combinationIndex[c]];
    }
    if (m.partEnabled[p] != 0) {
      m.partDrawOrder[p] =
          interpolateInteger(slots, cache.activeCombinations, [](const PartSlot& s) { return s.drawOrder; });
    }
  }
}

void updateDeformers(ModelInstance& m) {
  const RigTables& t = m.t;
  const std::int32_t* fileEnabled = t.i32(SecDeformerEnabled);
  const std::int32_t* parentParts = t.i32(SecDeformerParentPart);
  const std::int32_t* parentDeformers = t.i32(SecDeformerParentDeformer);
  const std::int32_t* types = t.i32(SecDeformerType);
  const std::int32_t* typeIndices = t.i32(SecDeformerTypeIndex);
  const std::int32_t* bindings = t.i32(SecDeformerKeyformBinding);
  for (std::int32_t d = 0; d < m.deformers; ++d) {
    const bool on = fileEnabled[d] != 0 && parentEnabled(m.partEnabled, parentParts[d]) &&
                    parentEnabled(m.deformerEnabled, parentDeformers[d]) &&
                    m.keyformBindingStates[bindings[d]].outOfRange == 0;
    m.deformerEnabled[d] = on ? 1 : 0;
    if (types[d] == 0) {
      m.warpEnabled[typeIndices[d]] = on ? 1 : 0;
    } else if (types[d] == 1) {
      m.rotationEnabled[typeIndices[d]] = on ? 1 : 0;
    } else {
      logMessage("[KWM] [E]UpdateDeformerHierarchy(): Unknown Deformer Type.\n");
    }
  }

  const bool colors = m.version >= 4;
  for (std::int32_t w = 0; w < m.warps; ++w) {
    KeyformCache& cache = m.warpCache[w];
    WarpSlot* slots = m.warpSlots + cache.firstSlot;
    const Refresh refresh = refreshCache(m, cache, slots);
    if (refresh.keys) {
      const KeyformBindingState& b = m.keyformBindingStates[cache.binding];
      const std::int32_t first = t.i32(SecWarpFirstKeyform)[w];
      for (std::int32_t c = 0; c < cache.activeCombinations; ++c) {
        const std::int32_t keyform = first + b.combinationIndex[c];
        slots[c].opacity = t.f32(SecWarpKeyformOpacity)[keyform];
        slots[c].points = t.f32(SecKeyformPositions) + t.i32(SecWarpKeyformFirstPosition)[keyform];
        if (colors) fetchColors(m, slots[c].colors, t.i32(SecWarpFirstColor)[w] + b.combinationIndex[c]);
      }
    }
    if (m.warpEnabled[w] == 0) continue;
    const std::int32_t n = cache.activeCombinations;
    m.warpOpacity[w] = interpolate(slots, n, [](const WarpSlot& s) { return s.opacity; });
    interpolatePoints(slots, n, &WarpSlot::points, m.warpPoints[w], 2 * t.i32(SecWarpPointCount)[w]);
    if (colors) interpolateColors(slots, n, m.warpMultiply + 4 * w, m.warpScreen + 4 * w);
  }

  for (std::int32_t r = 0; r < m.rotations; ++r) {
    KeyformCache& cache = m.rotationCache[r];
    RotationSlot* slots = m.rotationSlots + cache.firstSlot;
    const Refresh refresh = refreshCache(m, cache, slots);
    if (refresh.keys) {
      const KeyformBindingState& b = m.keyformBindingStates[cache.binding];
      const std::int32_t first = t.i32(SecRotationFirstKeyform)[r];
      for (std::int32_t c = 0; c < cache.activeCombinations; ++c) {
        const std::int32_t keyform = first + b.combinationIndex[c];
        RotationSlot& s = slots[c];
        s.opacity = t.f32(SecRotationKeyformOpacity)[keyform];
        s.angle = t.f32(SecRotationKeyformAngle)[keyform];
        s.originX = t.f32(SecRotationKeyformOriginX)[keyform];
        s.originY = t.f32(SecRotationKeyformOriginY)[keyform];
        s.scale = t.f32(SecRotationKeyformScale)[keyform];
        s.reflectX = t.i32(SecRotationKeyformReflectX)[keyform];
        s.reflectY = t.i32(SecRotationKeyformReflectY)[keyform];
        if (colors) fetchColors(m, s.colors, t.i32(SecRotationFirstColor)[r] + b.combinationIndex[c]);
      }
    }
    if (m.rotationEnabled[r] == 0) continue;
    const std::int32_t n = cache.activeCombinations;
    m.rotationOpacity[r] = interpolate(slots, n, [](const RotationSlot& s) { return s.opacity; });
    m.rotationAngle[r] = interpolate(slots, n, [](const RotationSlot& s) { return s.angle; });
    m.rotationOriginX[r] = interpolate(slots, n, [](const RotationSlot& s) { return s.originX; });
    m.rotationOriginY[r] = interpolate(slots, n, [](const RotationSlot& s) { return s.originY; });
    m.rotationScale[r] = interpolate(slots, n, [](const RotationSlot& s) { return s.scale; });
    m.rotationReflectX[r] = slots[0].reflectX;
    m.rotationReflectY[r] = slots[0].reflectY;
    if (colors) interpolateColors(slots, n, m.rotationMultiply + 4 * r, m.rotationScreen + 4 * r);
  }
}

void updateArtMeshes(ModelInstance& m) {
  const RigTables& t = m.t;
  const std::int32_t* fileEnabled = t.i32(SecArtMeshEnabled);
  const std::int32_t* parentParts = t.i32(SecArtMeshParentPart);
  const std::int32_t* parentDeformers = t.i32(SecArtMeshParentDeformer);
  const bool colors = m.version >= 4;
  for (std::int32_t a = 0; a < m.meshes; ++a) {
    KeyformCache& cache = m.meshCache[a];
    const bool on = fileEnabled[a] != 0 && parentEnabled(m.partEnabled, parentParts[a]) &&
                    parentEnabled(m.deformerEnabled, parentDeformers[a]) &&
                    m.keyformBindingStates[cache.binding].outOfRange == 0;
    m.meshEnabled[a] = on ? 1 : 0;

    ArtMeshSlot* slots = m.meshSlots + cache.firstSlot;
    const Refresh refresh = refreshCache(m, cache, slots);
    if (refresh.keys) {
      const KeyformBindingState& b = m.keyformBindingStates[cache.binding];
      const std::int32_t first = t.i32(SecArtMeshFirstKeyform)[a];
      for (std::int32_t c = 0; c < cache.activeCombinations; ++c) {
        const std::int32_t keyform = first + b.combinationIndex[c];
        slots[c].opacity = t.f32(SecArtMeshKeyformOpacity)[keyform];
        slots[c].drawOrder = t.f32(SecArtMeshKeyformDrawOrder)[keyform];
        slots[c].positions = t.f32(SecKeyformPositions) + t.i32(SecArtMeshKeyformFirstPosition)[keyform];
        if (colors) fetchColors(m, slots[c].colors, t.i32(SecArtMeshFirstColor)[a] + b.combinationIndex[c]);
      }
    }
    if (!on) continue;
    const std::int32_t n = cache.activeCombinations;
    m.meshOpacity[a] = interpolate(slots, n, [](const ArtMeshSlot& s) { return s.opacity; });
    m.meshDrawOrder[a] = interpolateInteger(slots, n, [](const ArtMeshSlot& s) { return s.drawOrder; });
    interpolatePoints(slots, n, &ArtMeshSlot::positions, m.meshPositions[a], 2 * t.i32(SecArtMeshVertexCount)[a]);
    if (colors) interpolateColors(slots, n, m.meshMultiply + 4 * a, m.meshScreen + 4 * a);
  }
}

void updateGlueIntensities(ModelInstance& m) {
  const RigTables& t = m.t;
  for (std::int32_t g = 0; g < m.glues; ++g) {
    KeyformCache& cache = m.glueCache[g];
    GlueSlot* slots = m.glueSlots + cache.firstSlot;
    const Refresh refresh = refreshCache(m, cache, slots);
    if (refresh.keys) {
      const KeyformBindingState& b = m.keyformBindingStates[cache.binding];
      const std::int32_t first = t.i32(SecGlueFirstKeyform)[g];
      for (std::int32_t c = 0; c < cache.activeCombinations; ++c) {
        slots[c].intensity = t.f32(SecGlueKeyformIntensity)[first + b.combinationIndex[c]];
      }
    }
    m.glueIntensity[g] = interpolate(slots, cache.activeCombinations, [](const GlueSlot& s) { return s.intensity; });
  }
}

}  // namespace kw::rig
