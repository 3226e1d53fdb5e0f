// The span loops compiled for AVX2 (see CMakeLists.txt). Plain triangles,
// the bulk of a frame, are drawn eight pixels at a time. The vector code
// does the same integer arithmetic as the scalar code, lane for lane, so
// both write the same bytes.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#define KW_RASTER_NAMESPACE avx2
#define KW_RASTER_OWN_FAST_PATHS
#include "character/render/RasterKernels.inc"

namespace kw::render::avx2 {
namespace {

const __m256i kLowLanes = _mm256_set1_epi32(0x00FF00FF);
const __m256i kHalf = _mm256_set1_epi32(0x00800080);
const __m256i kLanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);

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

std::int32_t low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// How many rows ahead the texels are asked for. A row of a triangle reads
// two rows of texels and the next row mostly the lower of them again, so
// each row meets one new texel row. The texture is larger than the
// processor's near caches and the gathers would wait for memory; asked for
// early, it arrives while the rows in between are drawn.
constexpr int kTexelRowsAhead = 2;

// Where the same eight pixels lie kTexelRowsAhead rows further down, as
// an offset of their texel positions.
struct Ahead {
  __m256i x, y;
  explicit Ahead(const TriangleSetup& s)
      : x(_mm256_set1_epi32(low32(kTexelRowsAhead * s.stepTexelXy))),
        y(_mm256_set1_epi32(low32(kTexelRowsAhead * s.stepTexelYy))) {}
};

// Asks for the new texel row of the eight pixels at texel positions (x, y)
// kTexelRowsAhead rows further down: the cache lines at the first and the
// last pixel. The address is only a hint: it is neither checked nor read.
inline void prefetchTexels(const RigTexture::Level& level, __m256i x, __m256i y, const Ahead& ahead) {
  const __m256i column = _mm256_srai_epi32(_mm256_add_epi32(x, ahead.x), 16);
  const __m256i row = _mm256_srai_epi32(_mm256_add_epi32(y, ahead.y), 16);
  const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(row, _mm256_set1_epi32(level.width)),
                                      _mm256_add_epi32(column, _mm256_set1_epi32(level.width)));
  const auto base = reinterpret_cast<std::uintptr_t>(level.texels.data());
  const std::int32_t first = _mm256_cvtsi256_si32(at), last = _mm256_extract_epi32(at, 7);
  _mm_prefetch(reinterpret_cast<const char*>(base + 4 * static_cast<std::intptr_t>(first)), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(base + 4 * static_cast<std::intptr_t>(last)), _MM_HINT_T0);
}

// Eight neighbouring pixels of a plain triangle. `in0` and `in1` mark the
// lanes whose first and second sample are covered; (x, y) are the lanes'
// texel positions (16.16, taken modulo 2^32: the covered ones lie inside
// the level, so they come out exact); `out` holds the first pixel's
// samples and `end` is the end of the target's samples.
inline void paintEight(const RigTexture::Level& level, const Ahead& ahead, __m256i in0, __m256i in1, __m256i x,
                       __m256i y, std::uint32_t* out, const std::uint32_t* end) {
  prefetchTexels(level, x, y, ahead);
  const int* texels = reinterpret_cast<const int*>(level.texels.data());
  const __m256i any = _mm256_or_si256(in0, in1);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(x, 8), byte);
  const __m256i fy = _mm256_and_si256(_mm256_srai_epi32(y, 8), byte);
  const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y, 16), _mm256_set1_epi32(level.width)),
                                      _mm256_srai_epi32(x, 16));
  // Lanes without a covered sample read nothing (they may lie outside).
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t00 = _mm256_mask_i32gather_epi32(zero, texels, at, any, 4);
  const __m256i t10 = _mm256_mask_i32gather_epi32(zero, texels + 1, at, any, 4);
  const __m256i t01 = _mm256_mask_i32gather_epi32(zero, texels + level.width, at, any, 4);
  const __m256i t11 = _mm256_mask_i32gather_epi32(zero, texels + level.width + 1, at, any, 4);
  const __m256i c = lerp8(lerp8(t00, t10, fx), lerp8(t01, t11, fx), fy);
  if (_mm256_testz_si256(c, c)) return;  // nothing to blend
  // Over an opaque colour the target does not show through: where every
  // covered pixel is opaque, blending is a copy.
  const __m256i opaque = _mm256_cmpeq_epi32(_mm256_or_si256(c, _mm256_set1_epi32(0x00FFFFFF)), _mm256_set1_epi32(-1));
  const bool solid = _mm256_testc_si256(opaque, any);
  // Colours and sample masks in the targets' order: pixel 0's two
  // samples, pixel 1's, and so on.
  const __m256i lo = _mm256_unpacklo_epi32(c, c), hi = _mm256_unpackhi_epi32(c, c);
  const __m256i loIn = _mm256_unpacklo_epi32(in0, in1), hiIn = _mm256_unpackhi_epi32(in0, in1);
  const __m256i firstColours = _mm256_permute2x128_si256(lo, hi, 0x20);
  const __m256i secondColours = _mm256_permute2x128_si256(lo, hi, 0x31);
  const __m256i firstMask = _mm256_permute2x128_si256(loIn, hiIn, 0x20);
  const __m256i secondMask = _mm256_permute2x128_si256(loIn, hiIn, 0x31);
  int* target = reinterpret_cast<int*>(out);
  if (end - out >= 16) {
    // Whole loads and stores; samples that are not covered go back as they
    // were (they may belong to the next row, never to another buffer).
    auto* first = reinterpret_cast<__m256i*>(target);
    auto* second = reinterpret_cast<__m256i*>(target + 8);
    const __m256i old0 = _mm256_loadu_si256(first), old1 = _mm256_loadu_si256(second);
    const __m256i new0 = solid ? firstColours : over(firstColours, old0);
    const __m256i new1 = solid ? secondColours : over(secondColours, old1);
    _mm256_storeu_si256(first, _mm256_blendv_epi8(old0, new0, firstMask));
    _mm256_storeu_si256(second, _mm256_blendv_epi8(old1, new1, secondMask));
  } else if (solid) {
    _mm256_maskstore_epi32(target, firstMask, firstColours);
    _mm256_maskstore_epi32(target + 8, secondMask, secondColours);
  } else {
    _mm256_maskstore_epi32(target, firstMask, over(firstColours, _mm256_maskload_epi32(target, firstMask)));
    _mm256_maskstore_epi32(target + 8, secondMask, over(secondColours, _mm256_maskload_epi32(target + 8, secondMask)));
  }
}

// Lane i's share of a per-pixel step: step × i, modulo 2^32.
inline __m256i laneSteps(std::int64_t step) { return _mm256_mullo_epi32(_mm256_set1_epi32(low32(step)), kLanes); }

// The eight lanes' texel positions along one axis, from the first lane's.
inline __m256i texelLanes(std::int64_t first, __m256i steps) {
  return _mm256_add_epi32(_mm256_set1_epi32(low32(first)), steps);
}

void fastRow(const TriangleSetup& s, std::uint32_t* out, std::int64_t from, std::int64_t to, std::int64_t lo0,
             std::int64_t hi0, std::int64_t lo1, std::int64_t hi1, std::int64_t tx, std::int64_t ty) {
  if (to - from > INT32_MAX / 2) {
    fastRowScalar(s, out, from, to, lo0, hi0, lo1, hi1, tx, ty);
    return;
  }
  const __m256i stepX = laneSteps(s.stepTexelXx), stepY = laneSteps(s.stepTexelYx);
  const Ahead ahead(s);
  // Sample ranges relative to `from`, so that the lane numbers compare.
  const auto offset = [&](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v - from, -1, to - from + 1));
  };
  const __m256i firstFrom = _mm256_set1_epi32(offset(lo0) - 1), firstTo = _mm256_set1_epi32(offset(hi0) + 1);
  const __m256i secondFrom = _mm256_set1_epi32(offset(lo1) - 1), secondTo = _mm256_set1_epi32(offset(hi1) + 1);
  // No row reaches past the target: its last sample ends the area a whole
  // store may touch.
  const std::uint32_t* end = out + 2 * (to - from + 1);
  const std::int64_t count = to - from + 1;
  for (std::int64_t i = 0; i < count; i += 8) {
    const __m256i pixel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(i)), kLanes);
    const __m256i in0 = _mm256_and_si256(_mm256_cmpgt_epi32(pixel, firstFrom), _mm256_cmpgt_epi32(firstTo, pixel));
    const __m256i in1 = _mm256_and_si256(_mm256_cmpgt_epi32(pixel, secondFrom), _mm256_cmpgt_epi32(secondTo, pixel));
    const __m256i any = _mm256_or_si256(in0, in1);
    if (_mm256_testz_si256(any, any)) continue;
    paintEight(*s.level, ahead, in0, in1, texelLanes(tx + s.stepTexelXx * i, stepX),
               texelLanes(ty + s.stepTexelYx * i, stepY), out + 2 * i, end);
  }
}

// Whether edge value + bias fits 32 bits at every sample of the box: the
// edge function is linear, so its extremes lie at the corners.
bool edgesFit32(const TriangleSetup& s, std::int64_t columns, std::int64_t rows) {
  for (int k = 0; k < 3; ++k) {
    for (const std::int64_t i : {std::int64_t{0}, columns - 1}) {
      for (const std::int64_t j : {std::int64_t{0}, rows - 1}) {
        const std::int64_t e = s.edge[k] + s.bias[k] + s.stepX[k] * i + s.stepY[k] * j;
        for (const std::int64_t v : {e, e + s.toSecond[k]}) {
          if (v < INT32_MIN || v > INT32_MAX) return false;
        }
      }
    }
  }
  return true;
}

// Coverage of eight pixels by edge values: a sample is inside where all
// three values (bias included) are at least 0, so where their OR is.
inline __m256i inside(const __m256i e[3]) {
  return _mm256_cmpgt_epi32(_mm256_or_si256(_mm256_or_si256(e[0], e[1]), e[2]), _mm256_set1_epi32(-1));
}

// The triangle's box eight pixels at a time, coverage decided by edge
// functions in 32-bit lanes instead of the per-row span bounds. The edge
// values only need to be exact where they are tested: inside the box,
// which edgesFit32 checks; steps may wrap.
bool fastTriangle(const TriangleSetup& s, std::uint32_t* samples, int width) {
  const std::int64_t columns = s.x1 - s.x0 + 1, rows = s.y1 - s.y0 + 1;
  if (!edgesFit32(s, columns, rows)) return false;
  __m256i row0[3], row1[3], down[3], across[3];
  std::int32_t stepX[3];
  for (int k = 0; k < 3; ++k) {
    stepX[k] = low32(s.stepX[k]);
    row0[k] = _mm256_add_epi32(_mm256_set1_epi32(low32(s.edge[k] + s.bias[k])), laneSteps(s.stepX[k]));
    row1[k] = _mm256_add_epi32(row0[k], _mm256_set1_epi32(low32(s.toSecond[k])));
    down[k] = _mm256_set1_epi32(low32(s.stepY[k]));
    across[k] = _mm256_set1_epi32(low32(s.stepX[k] * 8));
  }
  const __m256i texelStepX = laneSteps(s.stepTexelXx), texelStepY = laneSteps(s.stepTexelYx);
  const Ahead ahead(s);
  const std::uint32_t* end = samples + 2 * static_cast<std::size_t>(width) * (s.y1 + 1);
  std::uint32_t* line = samples + 2 * (static_cast<std::size_t>(s.y0) * width + s.x0);
  std::int64_t rowX = s.rowTexelX, rowY = s.rowTexelY;
  for (std::int64_t j = 0; j < rows; ++j) {
    // The first eight pixels with a covered sample; the row's runs of
    // eight start at its first covered pixel.
    __m256i e0[3] = {row0[0], row0[1], row0[2]}, e1[3] = {row1[0], row1[1], row1[2]};
    std::int64_t start = -1;
    for (std::int64_t i = 0; i < columns; i += 8) {
      __m256i any = _mm256_or_si256(inside(e0), inside(e1));
      if (columns - i < 8)
        any = _mm256_and_si256(any, _mm256_cmpgt_epi32(_mm256_set1_epi32(low32(columns - i)), kLanes));
      const unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(any)));
      if (bits != 0) {
        start = i + __builtin_ctz(bits);
        break;
      }
      for (int k = 0; k < 3; ++k) {
        e0[k] = _mm256_add_epi32(e0[k], across[k]);
        e1[k] = _mm256_add_epi32(e1[k], across[k]);
      }
    }
    if (start >= 0) {
      for (int k = 0; k < 3; ++k) {
        const __m256i shift = _mm256_set1_epi32(low32(static_cast<std::int64_t>(stepX[k]) * start));
        e0[k] = _mm256_add_epi32(row0[k], shift);
        e1[k] = _mm256_add_epi32(row1[k], shift);
      }
      for (std::int64_t i = start; i < columns; i += 8) {
        __m256i in0 = inside(e0), in1 = inside(e1);
        if (columns - i < 8) {
          const __m256i box = _mm256_cmpgt_epi32(_mm256_set1_epi32(low32(columns - i)), kLanes);
          in0 = _mm256_and_si256(in0, box);
          in1 = _mm256_and_si256(in1, box);
        }
        const __m256i any = _mm256_or_si256(in0, in1);
        if (!_mm256_testz_si256(any, any)) {
          paintEight(*s.level, ahead, in0, in1, texelLanes(rowX + s.stepTexelXx * i, texelStepX),
                     texelLanes(rowY + s.stepTexelYx * i, texelStepY), line + 2 * i, end);
        }
        for (int k = 0; k < 3; ++k) {
          e0[k] = _mm256_add_epi32(e0[k], across[k]);
          e1[k] = _mm256_add_epi32(e1[k], across[k]);
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      row0[k] = _mm256_add_epi32(row0[k], down[k]);
      row1[k] = _mm256_add_epi32(row1[k], down[k]);
    }
    line += 2 * static_cast<std::size_t>(width);
    rowX += s.stepTexelXy;
    rowY += s.stepTexelYy;
  }
  return true;
}

}  // namespace
}  // namespace kw::render::avx2
