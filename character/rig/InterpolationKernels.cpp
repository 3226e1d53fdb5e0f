#include "character/rig/InterpolationKernels.h"

#include <atomic>
#include <cmath>

namespace kw::rig {

namespace {

// The scalar formulas. They are inlined into both builds below; the order of
// operations is the one the model format fixes.
[[gnu::always_inline]] inline void accumulateBody(float* __restrict out, const float* __restrict x, float w,
                                                  std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) out[k] = std::fma(x[k], w, out[k]);
}

[[gnu::always_inline]] inline void blendOneBody(float* __restrict out, const float* __restrict x0, float w0, float f,
                                                std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) out[k] = std::fma(f, x0[k] * w0, out[k]);
}

[[gnu::always_inline]] inline void blendTwoBody(float* __restrict out, const float* __restrict x0, float w0,
                                                const float* __restrict x1, float w1, float f, std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) out[k] = std::fma(f, std::fma(x0[k], w0, x1[k] * w1), out[k]);
}

[[gnu::always_inline]] inline void rotateBody(const float* in, float* out, std::int32_t points,
                                              const RotationCoefficients& c) {
  for (std::int32_t i = 0; i < points; ++i) {
    const float x = in[2 * i];
    const float y = in[2 * i + 1];
    const float ey = c.e * y;
    const float fy = c.f * y;
    out[2 * i] = c.originX + std::fma(c.a, x, ey);
    out[2 * i + 1] = c.originY + std::fma(c.b, x, fy);
  }
}

void accumulatePortable(float* out, const float* x, float w, std::int32_t n) { accumulateBody(out, x, w, n); }
void blendOnePortable(float* out, const float* x0, float w0, float f, std::int32_t n) {
  blendOneBody(out, x0, w0, f, n);
}
void blendTwoPortable(float* out, const float* x0, float w0, const float* x1, float w1, float f, std::int32_t n) {
  blendTwoBody(out, x0, w0, x1, w1, f, n);
}
void rotatePortable(const float* in, float* out, std::int32_t points, const RotationCoefficients& c) {
  rotateBody(in, out, points, c);
}

#if defined(__x86_64__)
#define KW_FMA_TARGET [[gnu::target("avx2,fma")]]
KW_FMA_TARGET void accumulateFma(float* out, const float* x, float w, std::int32_t n) { accumulateBody(out, x, w, n); }
KW_FMA_TARGET void blendOneFma(float* out, const float* x0, float w0, float f, std::int32_t n) {
  blendOneBody(out, x0, w0, f, n);
}
KW_FMA_TARGET void blendTwoFma(float* out, const float* x0, float w0, const float* x1, float w1, float f,
                               std::int32_t n) {
  blendTwoBody(out, x0, w0, x1, w1, f, n);
}
KW_FMA_TARGET void rotateFma(const float* in, float* out, std::int32_t points, const RotationCoefficients& c) {
  rotateBody(in, out, points, c);
}
#endif

const InterpolationKernels kPortable = {accumulatePortable, blendOnePortable, blendTwoPortable, rotatePortable};
#if defined(__x86_64__)
const InterpolationKernels kFma = {accumulateFma, blendOneFma, blendTwoFma, rotateFma};
#endif

std::atomic<const InterpolationKernels*> gKernels{nullptr};

const InterpolationKernels* detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &kFma;
#endif
  return &kPortable;
}

}  // namespace

void selectInterpolationKernels() {
  const InterpolationKernels* expected = nullptr;
  gKernels.compare_exchange_strong(expected, detect());
}

const InterpolationKernels& portableInterpolationKernels() { return kPortable; }

const InterpolationKernels& interpolationKernels() {
  const InterpolationKernels* kernels = gKernels.load(std::memory_order_acquire);
  if (kernels == nullptr) {
    selectInterpolationKernels();
    kernels = gKernels.load(std::memory_order_acquire);
  }
  return *kernels;
}

}  // namespace kw::rig
