#include <cmath>

#include "character/rig/InterpolationKernels.h"
#include "character/rig/ModelUpdate.h"
#include "character/rig/RigLog.h"

// Blend shapes add weighted keyforms to their targets on top of the
// ordinary interpolation, scaled by each binding's constraint factor.
namespace kw::rig {

namespace {

struct BindingRun {
  std::int32_t first;
  std::int32_t count;
};

bool usableCount(std::int32_t count) {
  if (count >= 0 && count <= 2) return true;
  logMessage("[KWM] [E]An error occurred in the interpolation for blend shapes. CombinationCount is %d.\n", count);
  return false;
}

// One scalar property of a target; `keyformValue` reads it from a keyform
// of the target's family.
template <class Get>
float blendScalar(const ModelInstance& m, BindingRun run, float x, Get keyformValue) {
  for (std::int32_t b = run.first; b < run.first + run.count; ++b) {
    const BlendKeyformBindingState& s = m.blendKeyformStates[b];
    if (!usableCount(s.combinationCount)) continue;
    if (s.combinationCount == 1) {
      const float k0 = keyformValue(s.firstKeyform + s.offsets[0]);
      x = std::fma(s.factor, k0 * s.weights[0], x);
    } else if (s.combinationCount == 2) {
      const float k0 = keyformValue(s.firstKeyform + s.offsets[0]);
      const float k1 = keyformValue(s.firstKeyform + s.offsets[1]);
      x = std::fma(s.factor, std::fma(k0, s.weights[0], k1 * s.weights[1]), x);
    }
  }
  return x;
}

// A point array of a target; `keyformPoints` gives a keyform's coordinates.
template <class Get>
void blendPoints(const ModelInstance& m, BindingRun run, float* out, std::int32_t floats, Get keyformPoints) {
  const InterpolationKernels& kernels = interpolationKernels();
  for (std::int32_t b = run.first; b < run.first + run.count; ++b) {
    const BlendKeyformBindingState& s = m.blendKeyformStates[b];
    if (!usableCount(s.combinationCount)) continue;
    if (s.combinationCount == 1) {
      kernels.blendOne(out, keyformPoints(s.firstKeyform + s.offsets[0]), s.weights[0], s.factor, floats);
    } else if (s.combinationCount == 2) {
      kernels.blendTwo(out, keyformPoints(s.firstKeyform + s.offsets[0]), s.weights[0],
                       keyformPoints(s.firstKeyform + s.offsets[1]), s.weights[1], s.factor, floats);
    }
  }
}

float clampTo(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

std::int32_t finishDrawOrder(float x) { return truncateToInt32(clampTo(x + 0.001f, 0.0f, 1000.0f)); }

// Multiply and screen colours (red, green, blue of a packed four) through
// the keyforms' colour indices.
void blendColors(const ModelInstance& m, BindingRun run, float* multiply, float* screen,
                 const std::int32_t* multiplyIndex, const std::int32_t* screenIndex) {
  const RigTables& t = m.t;
  const int multiplySections[3] = {SecMultiplyRed, SecMultiplyGreen, SecMultiplyBlue};
  const int screenSections[3] = {SecScreenRed, SecScreenGreen, SecScreenBlue};
  for (int ch = 0; ch < 3; ++ch) {
    const float* mul = t.f32(multiplySections[ch]);
    const float* scr = t.f32(screenSections[ch]);
    multiply[ch] =
        clampTo(blendScalar(m, run, multiply[ch], [&](std::int32_t k) { return mul[multiplyIndex[k]]; }), 0.0f, 1.0f);
    screen[ch] =
        clampTo(blendScalar(m, run, screen[ch], [&](std::int32_t k) { return scr[screenIndex[k]]; }), 0.0f, 1.0f);
  }
}

struct TargetList {
  const std::int32_t* targets;
  const std::int32_t* firstBinding;
  const std::int32_t* bindingCount;
  std::int32_t count;
};

TargetList targetList(const ModelInstance& m, int targetSection, int firstSection, int countSection, int countSlot) {
  return {m.t.i32(targetSection), m.t.i32(firstSection), m.t.i32(countSection), m.t.count(countSlot)};
}

void blendParts(ModelInstance& m) {
  const TargetList list =
      targetList(m, SecPartBlendTarget, SecPartBlendFirstBinding, SecPartBlendBindingCount, CountPartBlendShapes);
  const float* drawOrders = m.t.f32(SecPartKeyformDrawOrder);
  for (std::int32_t i = 0; i < list.count; ++i) {
    const std::int32_t p = list.targets[i];
    const BindingRun run{list.firstBinding[i], list.bindingCount[i]};
    const float x =
        blendScalar(m, run, static_cast<float>(m.partDrawOrder[p]), [&](std::int32_t k) { return drawOrders[k]; });
    m.partDrawOrder[p] = finishDrawOrder(x);
  }
}

void blendWarps(ModelInstance& m) {
  const RigTables& t = m.t;
  const TargetList list =
      targetList(m, SecWarpBlendTarget, SecWarpBlendFirstBinding, SecWarpBlendBindingCount, CountWarpBlendShapes);
  const float* positions = t.f32(SecKeyformPositions);
  const std::int32_t* firstPosition = t.i32(SecWarpKeyformFirstPosition);
  for (std::int32_t i = 0; i < list.count; ++i) {
    const std::int32_t w = list.targets[i];
    const BindingRun run{list.firstBinding[i], list.bindingCount[i]};
    blendPoints(m, run, m.warpPoints[w], 2 * t.i32(SecWarpPointCount)[w],
                [&](std::int32_t k) { return positions + firstPosition[k]; });
    if (m.version < 5) continue;
    const float* opacities = t.f32(SecWarpKeyformOpacity);
    m.warpOpacity[w] =
        clampTo(blendScalar(m, run, m.warpOpacity[w], [&](std::int32_t k) { return opacities[k]; }), 0.0f, 1.0f);
    blendColors(m, run, m.warpMultiply + 4 * w, m.warpScreen + 4 * w, t.i32(SecWarpKeyformMultiplyIndex),
                t.i32(SecWarpKeyformScreenIndex));
  }
}

void blendRotations(ModelInstance& m) {
  const RigTables& t = m.t;
  const TargetList list = targetList(m, SecRotationBlendTarget, SecRotationBlendFirstBinding,
                                     SecRotationBlendBindingCount, CountRotationBlendShapes);
  for (std::int32_t i = 0; i < list.count; ++i) {
    const std::int32_t r = list.targets[i];
    const BindingRun run{list.firstBinding[i], list.bindingCount[i]};
    const auto blendOf = [&](float x, int section) {
      const float* values = t.f32(section);
      return blendScalar(m, run, x, [&](std::int32_t k) { return values[k]; });
    };
    m.rotationOpacity[r] = clampTo(blendOf(m.rotationOpacity[r], SecRotationKeyformOpacity), 0.0f, 1.0f);
    m.rotationAngle[r] = clampTo(blendOf(m.rotationAngle[r], SecRotationKeyformAngle), -3600.0f, 3600.0f);
    m.rotationOriginX[r] = blendOf(m.rotationOriginX[r], SecRotationKeyformOriginX);
    m.rotationOriginY[r] = blendOf(m.rotationOriginY[r], SecRotationKeyformOriginY);
    m.rotationScale[r] = clampTo(blendOf(m.rotationScale[r], SecRotationKeyformScale), 0.0001f, 100.0f);
    blendColors(m, run, m.rotationMultiply + 4 * r, m.rotationScreen + 4 * r, t.i32(SecRotationKeyformMultiplyIndex),
                t.i32(SecRotationKeyformScreenIndex));
  }
}

void blendArtMeshes(ModelInstance& m) {
  const RigTables& t = m.t;
  const TargetList list = targetList(m, SecArtMeshBlendTarget, SecArtMeshBlendFirstBinding, SecArtMeshBlendBindingCount,
                                     CountArtMeshBlendShapes);
  const float* positions = t.f32(SecKeyformPositions);
  const std::int32_t* firstPosition = t.i32(SecArtMeshKeyformFirstPosition);
  for (std::int32_t i = 0; i < list.count; ++i) {
    const std::int32_t a = list.targets[i];
    const BindingRun run{list.firstBinding[i], list.bindingCount[i]};
    blendPoints(m, run, m.meshPositions[a], 2 * t.i32(SecArtMeshVertexCount)[a],
                [&](std::int32_t k) { return positions + firstPosition[k]; });
    if (m.version < 5) continue;
    const float* drawOrders = t.f32(SecArtMeshKeyformDrawOrder);
    const float* opacities = t.f32(SecArtMeshKeyformOpacity);
    m.meshDrawOrder[a] = finishDrawOrder(
        blendScalar(m, run, static_cast<float>(m.meshDrawOrder[a]), [&](std::int32_t k) { return drawOrders[k]; }));
    m.meshOpacity[a] =
        clampTo(blendScalar(m, run, m.meshOpacity[a], [&](std::int32_t k) { return opacities[k]; }), 0.0f, 1.0f);
    blendColors(m, run, m.meshMultiply + 4 * a, m.meshScreen + 4 * a, t.i32(SecArtMeshKeyformMultiplyIndex),
                t.i32(SecArtMeshKeyformScreenIndex));
  }
}

void blendGlues(ModelInstance& m) {
  const TargetList list =
      targetList(m, SecGlueBlendTarget, SecGlueBlendFirstBinding, SecGlueBlendBindingCount, CountGlueBlendShapes);
  const float* intensities = m.t.f32(SecGlueKeyformIntensity);
  for (std::int32_t i = 0; i < list.count; ++i) {
    const std::int32_t g = list.targets[i];
    const BindingRun run{list.firstBinding[i], list.bindingCount[i]};
    m.glueIntensity[g] =
        clampTo(blendScalar(m, run, m.glueIntensity[g], [&](std::int32_t k) { return intensities[k]; }), 0.0f, 1.0f);
  }
}

}  // namespace

void applyBlendShapes(ModelInstance& m) {
  if (m.version < 4) return;
  if (m.version >= 5) blendParts(m);
  blendWarps(m);
  if (m.version >= 5) blendRotations(m);
  blendArtMeshes(m);
  if (m.version >= 5) blendGlues(m);
}

}  // namespace kw::rig
