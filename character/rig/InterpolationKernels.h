#pragma once

#include <cstdint>

// The array loops of the update whose fused multiply-adds dominate its cost.
// Two builds of the same code exist, one for processors with FMA and wide
// vectors and one for any other; a fused multiply-add rounds once either
// way, so both give identical results. The choice is made once per process.
namespace kw::rig {

struct RotationCoefficients {
  float a, b, e, f;  // the linear part: x' = a x + e y, y' = b x + f y
  float originX, originY;
};

struct InterpolationKernels {
  // out[k] = x[k] * w + out[k], fused.
  void (*accumulate)(float* out, const float* x, float w, std::int32_t n);
  // out[k] = f * (x0[k] * w0) + out[k], fused.
  void (*blendOne)(float* out, const float* x0, float w0, float f, std::int32_t n);
  // out[k] = f * fma(x0[k], w0, x1[k] * w1) + out[k], fused.
  void (*blendTwo)(float* out, const float* x0, float w0, const float* x1, float w1, float f, std::int32_t n);
  // Points (x, y) through a rotation deformer; `in` may equal `out`.
  void (*rotate)(const float* in, float* out, std::int32_t points, const RotationCoefficients& c);
};

void selectInterpolationKernels();
const InterpolationKernels& interpolationKernels();
// The build for any processor, for comparing the two.
const InterpolationKernels& portableInterpolationKernels();

}  // namespace kw::rig
