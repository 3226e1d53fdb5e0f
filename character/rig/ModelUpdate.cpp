#include "character/rig/ModelUpdate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/base/Numeric.h"

namespace kw::rig {

std::int32_t truncateToInt32(float value) {
  return static_cast<std::int32_t>(kw::clampedInt64(static_cast<double>(value), INT32_MIN, INT32_MAX));
}

namespace {

// Keeps what the change bits of the dynamic flags compare against.
void keepPreviousOutputs(ModelInstance& m) {
  if (m.resetRequested == 0) return;
  const std::size_t n = static_cast<std::size_t>(m.meshes);
  std::memcpy(m.previousRenderOrder, m.meshRenderOrder, n * sizeof(std::int32_t));
  std::memcpy(m.previousDrawOrder, m.meshDrawOrder, n * sizeof(std::int32_t));
  std::memcpy(m.previousOpacity, m.meshOpacity, n * sizeof(float));
  if (m.version >= 4) {
    std::memcpy(m.previousMultiply, m.meshMultiply, 4 * n * sizeof(float));
    std::memcpy(m.previousScreen, m.meshScreen, 4 * n * sizeof(float));
  }
}

void clampPartOpacities(ModelInstance& m) {
  for (std::int32_t p = 0; p < m.parts; ++p) {
    float& opacity = m.partOpacity[p];
    if (opacity < 0.0f)
      opacity = 0.0f;
    else if (opacity > 1.0f)
      opacity = 1.0f;
  }
}

struct KeyPosition {
  std::int32_t index;
  float weight;
  bool outOfRange;
};

// Where value v sits among a binding's ascending keys, within tolerance t.
KeyPosition locateWithTolerance(const float* k, std::int32_t n, float v, float t, float spacingFloor) {
  if (n <= 0) return {0, 0.0f, false};
  if (n == 1) return {0, 0.0f, !(k[0] - t < v && v < k[0] + t)};
  if (v < k[0] - t) return {0, 0.0f, true};
  if (v < k[0] + t) return {0, 0.0f, false};
  for (std::int32_t i = 1; i < n; ++i) {
    if (!(v < k[i] + t)) continue;
    if (v > k[i] - t) return {i, 0.0f, false};
    const float spacing = k[i] - k[i - 1];
    if (spacing < spacingFloor) return {i - 1, 0.0f, false};
    return {i - 1, (v - k[i - 1]) / spacing, false};
  }
  return {n - 1, 0.0f, true};
}

// Blend-shape keys take no tolerance and are never out of range.
KeyPosition locateExactly(const float* k, std::int32_t n, float v) {
  if (n < 2 || v <= k[0]) return {0, 0.0f, false};
  for (std::int32_t i = 1; i < n; ++i) {
    if (v < k[i]) return {i - 1, (v - k[i - 1]) / (k[i] - k[i - 1]), false};
  }
  return {n - 1, 0.0f, false};
}

template <class State>
void storePosition(State& s, const KeyPosition& now, bool cameBackInRange) {
  if (cameBackInRange) {
    s.keysChanged = 1;
    s.weightChanged = 1;
  } else {
    const bool weightChanged = now.weight != s.weight;
    const bool keysChanged = now.index != s.keyIndex || (weightChanged && (s.weight == 0.0f || now.weight == 0.0f));
    s.weightChanged = weightChanged ? 1 : 0;
    s.keysChanged = keysChanged ? 1 : 0;
  }
  s.keyIndex = now.index;
  s.weight = now.weight;
}

// The constraint value of one blend-shape constraint: a piecewise-linear
// function of the constraining parameter's value.
float evaluateConstraint(const ConstraintState& c, float value) {
  const std::int32_t n = c.valueCount;
  if (n <= 0) return 1.0f;  // nothing to constrain by
  if (n == 1 || value <= c.keys[0]) return c.weights[0];
  for (std::int32_t j = 1; j < n; ++j) {
    if (value <= c.keys[j]) {
      const float u = (value - c.keys[j - 1]) / (c.keys[j] - c.keys[j - 1]);
      return c.weights[j - 1] * (1.0f - u) + u * c.weights[j];
    }
  }
  return c.weights[n - 1];
}

}  // namespace

void updateParameters(ModelInstance& m) {
  for (std::int32_t p = 0; p < m.parameters; ++p) {
    ParameterState& s = m.parameterStates[p];
    const float v = m.parameterValues[p];
    float value;
    if (s.repeat != 0) {
      const float q = (v - s.minimum) / s.range;
      const float whole = static_cast<float>(truncateToInt32(std::floor(q)));
      value = std::fma(q - whole, s.range, s.minimum);
    } else {
      value = v < s.minimum ? s.minimum : (v > s.maximum ? s.maximum : v);
      m.parameterValues[p] = value;
    }
    s.changed = value != s.value ? 1 : 0;
    s.value = value;
  }
}

void updateParameterBindings(ModelInstance& m) {
  const bool forced = m.firstUpdate != 0;
  for (std::int32_t p = 0; p < m.parameters; ++p) {
    const ParameterState& s = m.parameterStates[p];
    if (s.type != 0) continue;
    const bool evaluate = forced || s.changed != 0;
    for (std::int32_t b = s.firstBinding; b < s.firstBinding + s.bindingCount; ++b) {
      ParameterBindingState& binding = m.parameterBindingStates[b];
      if (!evaluate) {
        binding.keysChanged = 0;
        binding.weightChanged = 0;
        continue;
      }
      const KeyPosition now = locateWithTolerance(binding.keys, binding.keyCount, s.value, s.tolerance, s.tolerance15);
      storePosition(binding, now, binding.outOfRange != 0 && !now.outOfRange);
      binding.outOfRange = now.outOfRange ? 1 : 0;
    }
  }
}

void updateBlendBindings(ModelInstance& m) {
  if (m.version < 4) return;
  const bool forced = m.firstUpdate != 0;
  for (std::int32_t p = 0; p < m.parameters; ++p) {
    const ParameterState& s = m.parameterStates[p];
    if (s.type != 1) continue;
    const bool evaluate = forced || s.changed != 0;
    for (std::int32_t b = s.firstBlendBinding; b < s.firstBlendBinding + s.blendBindingCount; ++b) {
      BlendBindingState& binding = m.blendBindingStates[b];
      if (!evaluate) {
        binding.keysChanged = 0;
        binding.weightChanged = 0;
        continue;
      }
      storePosition(binding, locateExactly(binding.keys, binding.keyCount, s.value), false);
    }
  }
}

void updateKeyformBindings(ModelInstance& m) {
  const bool forced = m.firstUpdate != 0;
  for (std::int32_t k = 0; k < m.keyformBindings; ++k) {
    KeyformBindingState& s = m.keyformBindingStates[k];
    bool outOfRange = false;
    bool keysChanged = forced;
    bool weightsChanged = forced;
    std::int32_t moving = 0;
    for (std::int32_t j = 0; j < s.dimensions; ++j) {
      const ParameterBindingState& b = m.parameterBindingStates[s.bindings[j]];
      if (b.outOfRange != 0) {
        outOfRange = true;
        break;
      }
      keysChanged = keysChanged || b.keysChanged != 0;
      weightsChanged = weightsChanged || b.weightChanged != 0;
      if (b.weight != 0.0f) ++moving;
    }
    if (outOfRange) {
      s.keysChanged = 0;
      s.weightsChanged = 0;
      s.outOfRange = 1;
      continue;
    }
    s.keysChanged = keysChanged ? 1 : 0;
    s.weightsChanged = weightsChanged ? 1 : 0;
    s.outOfRange = 0;
    if (!keysChanged && !weightsChanged) continue;
    // At most `dimensions` bindings move, and the layout holds 2^dimensions.
    const std::int32_t combinations = std::int32_t{1} << moving;
    s.activeCombinations = combinations;
    for (std::int32_t c = 0; c < combinations; ++c) {
      s.combinationIndex[c] = 0;
      s.combinationWeight[c] = 1.0f;
    }
    std::int64_t stride = 1;
    std::int32_t bit = 0;
    for (std::int32_t j = 0; j < s.dimensions; ++j) {
      const ParameterBindingState& b = m.parameterBindingStates[s.bindings[j]];
      const std::int64_t here = b.keyIndex * stride;
      if (b.weight != 0.0f) {
        const std::int64_t next = (b.keyIndex + std::int64_t{1}) * stride;
        const float rest = 1.0f - b.weight;
        for (std::int32_t c = 0; c < combinations; ++c) {
          if (((c >> bit) & 1) != 0) {
            s.combinationIndex[c] = static_cast<std::int32_t>(s.combinationIndex[c] + next);
            s.combinationWeight[c] *= b.weight;
          } else {
            s.combinationIndex[c] = static_cast<std::int32_t>(s.combinationIndex[c] + here);
            s.combinationWeight[c] *= rest;
          }
        }
        ++bit;
      } else {
        for (std::int32_t c = 0; c < combinations; ++c) {
          s.combinationIndex[c] = static_cast<std::int32_t>(s.combinationIndex[c] + here);
        }
      }
      stride *= b.keyCount;
    }
  }
}

void updateBlendKeyformBindings(ModelInstance& m) {
  if (m.version < 4) return;
  const bool forced = m.firstUpdate != 0;
  const std::int32_t* constraintIndices = m.t.i32(SecConstraintIndices);
  for (std::int32_t k = 0; k < m.blendKeyformBindings; ++k) {
    BlendKeyformBindingState& s = m.blendKeyformStates[k];
    const BlendBindingState& b = m.blendBindingStates[s.binding];
    if (forced || b.keysChanged != 0 || b.weightChanged != 0) {
      const std::int32_t g = b.keyIndex;
      const float w = b.weight;
      bool keys = forced || b.keysChanged != 0;
      bool weights = forced || b.weightChanged != 0;
      if (w != 0.0f && b.baseKey == g) {
        s.combinationCount = 1;
        s.offsets[0] = g + 1;
        s.weights[0] = 1.0f - (1.0f - w);
        keys = true;
        weights = true;
      } else if (w != 0.0f) {
        s.combinationCount = g + 1 == b.baseKey ? 1 : 2;
        if (keys) {
          s.offsets[0] = g;
          s.offsets[1] = g + 1;
        }
        if (weights) {
          s.weights[0] = 1.0f - w;
          s.weights[1] = w;
        }
      } else {
        s.combinationCount = g == b.baseKey ? 0 : 1;
        if (keys) s.offsets[0] = g;
        if (weights) s.weights[0] = 1.0f;
      }
      s.keysChanged = keys ? 1 : 0;
      s.weightsChanged = weights ? 1 : 0;
    } else {
      s.keysChanged = 0;
      s.weightsChanged = 0;
    }

    float factor = 1.0f;
    for (std::int32_t e = s.firstConstraintEntry; e < s.firstConstraintEntry + s.constraintCount; ++e) {
      ConstraintState& c = m.constraintStates[constraintIndices[e]];
      if (c.parameter < 0) continue;  // counts as 1
      const ParameterState& p = m.parameterStates[c.parameter];
      if (forced || p.changed != 0) c.last = evaluateConstraint(c, p.value);
      factor = std::min(factor, c.last);
    }
    s.factor = factor;
  }
}

void updateModel(ModelInstance& m) {
  keepPreviousOutputs(m);
  updateParameters(m);
  updateParameterBindings(m);
  updateBlendBindings(m);
  updateKeyformBindings(m);
  updateBlendKeyformBindings(m);
  clampPartOpacities(m);
  updateParts(m);
  updateDeformers(m);
  updateArtMeshes(m);
  updateGlueIntensities(m);
  applyBlendShapes(m);
  applyTransforms(m);
  applyGlues(m);
  flipVertically(m);
  updateRenderOrders(m);
  updateDynamicFlags(m);
  m.firstUpdate = 0;
}

}  // namespace kw::rig
