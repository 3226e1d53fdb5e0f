// The span loops compiled for AVX2 (see CMakeLists.txt), with the common
// run of fully covered pixels done eight at a time. The vector code does
// the same integer arithmetic as the scalar code, lane for lane, so both
// write the same bytes.
#include <immintrin.h>

#include <algorithm>

#define KW_RASTER_NAMESPACE avx2
#define KW_RASTER_OWN_FAST_ROW
#include "character/render/RasterKernels.inc"

namespace kw::render::avx2 {
namespace {

const __m256i kLowLanes = _mm256_set1_epi32(0x00FF00FF);
const __m256i kHalf = _mm256_set1_epi32(0x00800080);

// a + (b − a) × f / 256 per channel: the scalar lerp on eight texels.
inline __m256i lerp8(__m256i a, __m256i b, __m256i f) {
  const __m256i g = _mm256_sub_epi32(_mm256_set1_epi32(256), f);
  const __m256i low = _mm256_and_si256(
      _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(a, kLowLanes), g),
                                                          _mm256_mullo_epi32(_mm256_and_si256(b, kLowLanes), f)),
                                         kHalf),
                        8),
      kLowLanes);
  const __m256i high = _mm256_and_si256(
      _mm256_srli_epi32(
          _mm256_add_epi32(
              _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8), kLowLanes), g),
                               _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(b, 8), kLowLanes), f)),
              kHalf),
          8),
      kLowLanes);
  return _mm256_or_si256(low, _mm256_slli_epi32(high, 8));
}

// x / 255 rounded on the 16-bit lanes, as div255Lanes.
inline __m256i div255(__m256i x) {
  x = _mm256_add_epi32(x, kHalf);
  return _mm256_and_si256(
      _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_and_si256(_mm256_srli_epi32(x, 8), kLowLanes)), 8), kLowLanes);
}

// Normal blending of premultiplied sources over eight targets.
inline __m256i over(__m256i src, __m256i dst) {
  const __m256i keep = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(src, 24));
  const __m256i low = div255(_mm256_mullo_epi32(_mm256_and_si256(dst, kLowLanes), keep));
  const __m256i high = div255(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(dst, 8), kLowLanes), keep));
  return _mm256_add_epi32(src, _mm256_or_si256(low, _mm256_slli_epi32(high, 8)));
}

}  // namespace

namespace {

void fastRow(const TriangleSetup& s, std::uint32_t* out, std::int64_t from, std::int64_t to, std::int64_t lo0,
             std::int64_t hi0, std::int64_t lo1, std::int64_t hi1, std::int64_t tx, std::int64_t ty) {
  const RigTexture::Level& level = *s.level;
  // Inside the level every texel position fits 32 bits; the steps and the
  // row's offsets must too.
  if (s.stepTexelXx < INT32_MIN || s.stepTexelXx > INT32_MAX || s.stepTexelYx < INT32_MIN ||
      s.stepTexelYx > INT32_MAX || to - from > INT32_MAX / 2) {
    fastRowScalar(s, out, from, to, lo0, hi0, lo1, hi1, tx, ty);
    return;
  }
  const int* texels = reinterpret_cast<const int*>(level.texels.data());
  const __m256i width = _mm256_set1_epi32(level.width);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i stepX = _mm256_set1_epi32(static_cast<std::int32_t>(s.stepTexelXx));
  const __m256i stepY = _mm256_set1_epi32(static_cast<std::int32_t>(s.stepTexelYx));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  // Sample ranges relative to `from`, so that the lane numbers compare.
  const auto offset = [&](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v - from, -1, to - from + 1));
  };
  const __m256i firstFrom = _mm256_set1_epi32(offset(lo0) - 1), firstTo = _mm256_set1_epi32(offset(hi0) + 1);
  const __m256i secondFrom = _mm256_set1_epi32(offset(lo1) - 1), secondTo = _mm256_set1_epi32(offset(hi1) + 1);
  const std::int64_t count = to - from + 1;
  for (std::int64_t i = 0; i < count; i += 8) {
    const __m256i pixel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(i)), lanes);
    const __m256i in0 = _mm256_and_si256(_mm256_cmpgt_epi32(pixel, firstFrom), _mm256_cmpgt_epi32(firstTo, pixel));
    const __m256i in1 = _mm256_and_si256(_mm256_cmpgt_epi32(pixel, secondFrom), _mm256_cmpgt_epi32(secondTo, pixel));
    const __m256i any = _mm256_or_si256(in0, in1);
    if (_mm256_testz_si256(any, any)) continue;
    // Positions wrap in 32 bits on the way, but land on the true value.
    const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(tx + s.stepTexelXx * i)),
                                       _mm256_mullo_epi32(stepX, lanes));
    const __m256i y = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(ty + s.stepTexelYx * i)),
                                       _mm256_mullo_epi32(stepY, lanes));
    const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(x, 8), byte);
    const __m256i fy = _mm256_and_si256(_mm256_srai_epi32(y, 8), byte);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y, 16), width), _mm256_srai_epi32(x, 16));
    // Lanes without a covered sample read nothing (they may lie outside).
    const __m256i t00 = _mm256_mask_i32gather_epi32(zero, texels, at, any, 4);
    const __m256i t10 = _mm256_mask_i32gather_epi32(zero, texels + 1, at, any, 4);
    const __m256i t01 = _mm256_mask_i32gather_epi32(zero, texels + level.width, at, any, 4);
    const __m256i t11 = _mm256_mask_i32gather_epi32(zero, texels + level.width + 1, at, any, 4);
    const __m256i c = lerp8(lerp8(t00, t10, fx), lerp8(t01, t11, fx), fy);
    if (_mm256_testz_si256(c, c)) continue;  // nothing to blend
    // Colours and sample masks in the targets' order: pixel 0's two
    // samples, pixel 1's, and so on.
    const __m256i lo = _mm256_unpacklo_epi32(c, c), hi = _mm256_unpackhi_epi32(c, c);
    const __m256i loIn = _mm256_unpacklo_epi32(in0, in1), hiIn = _mm256_unpackhi_epi32(in0, in1);
    const __m256i firstColours = _mm256_permute2x128_si256(lo, hi, 0x20);
    const __m256i secondColours = _mm256_permute2x128_si256(lo, hi, 0x31);
    const __m256i firstMask = _mm256_permute2x128_si256(loIn, hiIn, 0x20);
    const __m256i secondMask = _mm256_permute2x128_si256(loIn, hiIn, 0x31);
    int* target = reinterpret_cast<int*>(out + 2 * i);
    _mm256_maskstore_epi32(target, firstMask, over(firstColours, _mm256_maskload_epi32(target, firstMask)));
    _mm256_maskstore_epi32(target + 8, secondMask, over(secondColours, _mm256_maskload_epi32(target + 8, secondMask)));
  }
}

}  // namespace
}  // namespace kw::render::avx2
