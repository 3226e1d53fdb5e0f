#include <cmath>

#include "character/rig/DeformerTransforms.h"
#include "character/rig/ModelUpdate.h"

// The last steps of an update: transforms into model space, glues, the
// vertical flip, render orders and the dynamic flags.
namespace kw::rig {

namespace {

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

enum DynamicFlag : std::uint8_t {
  FlagVisible = 0x01,
  FlagVisibilityChanged = 0x02,
  FlagOpacityChanged = 0x04,
  FlagDrawOrderChanged = 0x08,
  FlagRenderOrderChanged = 0x10,
  FlagEnabled = 0x20,
  FlagColorChanged = 0x40,
};

bool colorChanged(const float* now, const float* before) {
  for (int i = 0; i < 4; ++i) {
    if (now[i] != before[i]) return true;
  }
  return false;
}

}  // namespace

void applyTransforms(ModelInstance& m) {
  const RigTables& t = m.t;
  const std::int32_t* partParents = t.i32(SecPartParent);
  for (std::int32_t p = 0; p < m.parts; ++p) {
    if (m.partEnabled[p] == 0) continue;
    const std::int32_t parent = partParents[p];
    m.partFinalOpacity[p] = parent < 0 ? m.partOpacity[p] : m.partOpacity[p] * m.partFinalOpacity[parent];
  }
  for (std::int32_t d = 0; d < m.deformers; ++d) {
    if (m.deformerEnabled[d] != 0) transformDeformer(m, d);
  }

  const std::int32_t* parentParts = t.i32(SecArtMeshParentPart);
  const std::int32_t* parentDeformers = t.i32(SecArtMeshParentDeformer);
  const std::int32_t* vertexCounts = t.i32(SecArtMeshVertexCount);
  for (std::int32_t a = 0; a < m.meshes; ++a) {
    if (m.meshEnabled[a] == 0) continue;
    if (parentParts[a] >= 0) m.meshOpacity[a] *= m.partFinalOpacity[parentParts[a]];
    const std::int32_t d = parentDeformers[a];
    if (d < 0) continue;
    m.meshOpacity[a] *= m.deformerFinalOpacity[d];
    transformPoints(m, d, m.meshPositions[a], m.meshPositions[a], vertexCounts[a]);
    if (m.version < 4) continue;
    float* multiply = m.meshMultiply + 4 * a;
    float* screen = m.meshScreen + 4 * a;
    for (int ch = 0; ch < 3; ++ch) {
      multiply[ch] = clamp01(m.deformerFinalMultiply[4 * d + ch] * multiply[ch]);
      const float s = screen[ch];
      const float ds = m.deformerFinalScreen[4 * d + ch];
      screen[ch] = clamp01(std::fma(-s, ds, s + ds));
    }
    multiply[3] = 1.0f;
    screen[3] = 1.0f;
  }
}

void applyGlues(ModelInstance& m) {
  const RigTables& t = m.t;
  const float* weights = t.f32(SecGlueInfoWeight);
  const std::uint16_t* vertices = t.u16(SecGlueInfoVertex);
  for (std::int32_t g = 0; g < m.glues; ++g) {
    const float intensity = m.glueIntensity[g];
    float* first = m.meshPositions[t.i32(SecGlueFirstMesh)[g]];
    float* second = m.meshPositions[t.i32(SecGlueSecondMesh)[g]];
    const std::int32_t firstInfo = t.i32(SecGlueFirstInfo)[g];
    const std::int32_t infos = t.i32(SecGlueInfoCount)[g];
    for (std::int32_t j = firstInfo; j + 1 < firstInfo + infos; j += 2) {
      float* a = first + 2 * (vertices[j] & 0x7FFF);
      float* b = second + 2 * (vertices[j + 1] & 0x7FFF);
      const float wa = weights[j];
      const float wb = weights[j + 1];
      for (int k = 0; k < 2; ++k) {
        const float oldA = a[k];
        const float oldB = b[k];
        a[k] = std::fma(wa * (oldB - oldA), intensity, oldA);
        b[k] = std::fma((oldA - oldB) * wb, intensity, oldB);
      }
    }
  }
}

void flipVertically(ModelInstance& m) {
  if (m.canvasFlag != 0) return;
  const std::int32_t* vertexCounts = m.t.i32(SecArtMeshVertexCount);
  for (std::int32_t a = 0; a < m.meshes; ++a) {
    if (m.meshEnabled[a] == 0) continue;
    float* positions = m.meshPositions[a];
    for (std::int32_t i = 0; i < vertexCounts[a]; ++i) positions[2 * i + 1] = -positions[2 * i + 1];
  }
}

// Each group sorts its objects by draw order with a stable bucket list and
// hands out consecutive render orders; a part object reserves a block of
// positions for its sub-group. A value outside the group's range is
// clamped to its nearest end, so that it can never index past the buckets.
void updateRenderOrders(ModelInstance& m) {
  const RigTables& t = m.t;
  const std::int32_t* types = t.i32(SecGroupObjectType);
  const std::int32_t* indices = t.i32(SecGroupObjectIndex);
  const std::int32_t* subGroups = t.i32(SecGroupObjectSubGroup);
  const std::int32_t* totals = t.i32(SecGroupDrawableTotal);
  for (std::int32_t g = 0; g < m.groups; ++g) {
    const GroupState& group = m.groupStates[g];
    const std::int32_t first = t.i32(SecGroupFirstObject)[g];
    const std::int32_t count = t.i32(SecGroupObjectCount)[g];
    for (std::int32_t b = 0; b < group.range; ++b) {
      m.bucketHead[b] = -1;
      m.bucketTail[b] = -1;
    }
    for (std::int32_t i = 0; i < count; ++i) m.nextObject[i] = -1;

    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t o = first + i;
      const std::int32_t index = indices[o];
      std::int32_t value = group.minimum;
      if (types[o] == 0 && m.meshEnabled[index] != 0) value = m.meshDrawOrder[index];
      if (types[o] == 1 && m.partEnabled[index] != 0) value = m.partDrawOrder[index];
      m.objectValue[o] = value;
      std::int64_t bucket = std::int64_t{value} - group.minimum;
      if (bucket < 0) bucket = 0;
      if (bucket >= group.range) bucket = group.range - 1;
      if (m.bucketHead[bucket] < 0) {
        m.bucketHead[bucket] = i;
      } else {
        m.nextObject[m.bucketTail[bucket]] = i;
      }
      m.bucketTail[bucket] = i;
    }

    std::int64_t position = group.renderStart;
    for (std::int32_t b = 0; b < group.range; ++b) {
      for (std::int32_t i = m.bucketHead[b]; i >= 0;) {
        const std::int32_t o = first + i;
        if (types[o] == 0) {
          m.meshRenderOrder[indices[o]] = static_cast<std::int32_t>(position);
          position += 1;
        } else if (subGroups[o] >= 0) {
          m.groupStates[subGroups[o]].renderStart = static_cast<std::int32_t>(position);
          position += totals[subGroups[o]];
        }
        const std::int32_t next = m.nextObject[i];
        if (next <= i) break;
        i = next;
      }
    }
  }
}

void updateDynamicFlags(ModelInstance& m) {
  for (std::int32_t a = 0; a < m.meshes; ++a) {
    const bool visible = m.meshEnabled[a] != 0 && m.meshOpacity[a] != 0.0f;
    std::uint8_t& flags = m.meshDynamicFlags[a];
    if (m.firstUpdate != 0) {
      flags = visible ? 0x7F : 0x7E;
    } else if (m.resetRequested != 0) {
      const bool wasVisible = (flags & FlagVisible) != 0;
      std::uint8_t now = visible ? FlagVisible : 0;
      if (visible != wasVisible) now |= FlagVisibilityChanged;
      if (m.meshOpacity[a] != m.previousOpacity[a]) now |= FlagOpacityChanged;
      if (m.meshDrawOrder[a] != m.previousDrawOrder[a]) now |= FlagDrawOrderChanged;
      if (m.meshRenderOrder[a] != m.previousRenderOrder[a]) now |= FlagRenderOrderChanged;
      if (m.meshEnabled[a] != 0) now |= FlagEnabled;
      if (m.version >= 4 && (colorChanged(m.meshMultiply + 4 * a, m.previousMultiply + 4 * a) ||
                             colorChanged(m.meshScreen + 4 * a, m.previousScreen + 4 * a))) {
        now |= FlagColorChanged;
      }
      flags = now;
    } else {
      flags = static_cast<std::uint8_t>((flags & ~FlagVisible) | (visible ? FlagVisible : 0));
    }
  }
  m.resetRequested = 0;
}

}  // namespace kw::rig
