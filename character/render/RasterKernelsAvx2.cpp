// The span loops compiled for AVX2 (see CMakeLists.txt). Triangles are
// drawn eight pixels at a time: coverage from edge functions, texels by
// gathering, then colour, mask and blending on all eight at once. The
// vector code does the same integer arithmetic as the scalar code, lane for
// lane, so both write the same bytes.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#define KW_RASTER_NAMESPACE avx2
#define KW_RASTER_OWN_FAST_PATHS
#include "character/render/RasterKernels.inc"

namespace kw::render::avx2 {
namespace {

const __m256i kLowLanes = _mm256_set1_epi32(0x00FF00FF);
const __m256i kHalf = _mm256_set1_epi32(0x00800080);
const __m256i kLanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);

std::int32_t low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// ---- Arithmetic on eight colours -------------------------------------------

// A factor of each 32-bit lane in both of its 16-bit halves.
inline __m256i inBothHalves(__m256i f) { return _mm256_or_si256(f, _mm256_slli_epi32(f, 16)); }

// a + (b − a) × f / 256 per channel: the scalar lerp on eight texels. The
// channels are taken in pairs, one per 16-bit half: a × (256 − f) + b × f
// + 128 is at most 255 × 256 + 128, so 16-bit products lose nothing.
inline __m256i lerp8(__m256i a, __m256i b, __m256i f) {
  const __m256i f2 = inBothHalves(f);
  const __m256i g2 = _mm256_sub_epi16(_mm256_set1_epi16(256), f2);
  const __m256i half = _mm256_set1_epi16(0x80);
  const __m256i low = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, kLowLanes), g2),
                                        _mm256_mullo_epi16(_mm256_and_si256(b, kLowLanes), f2)),
                       half),
      8);
  // The odd channels' sums, shifted down by 8 and back up: their high bytes.
  const __m256i high = _mm256_andnot_si256(
      kLowLanes, _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), g2),
                                                   _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), f2)),
                                  half));
  return _mm256_or_si256(low, high);
}

// x / 255 rounded on the 16-bit lanes, as div255Lanes. For x up to
// 255 × 255 this is also (x + 127) / 255, the form the mask and the
// multiplicative blend use.
inline __m256i div255(__m256i x) {
  x = _mm256_add_epi32(x, kHalf);
  return _mm256_and_si256(
      _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_and_si256(_mm256_srli_epi32(x, 8), kLowLanes)), 8), kLowLanes);
}

// All four channels of `c` times f / 255, f in 0 .. 255 per lane: scale255.
// The products, at most 255 × 255, fit the 16-bit halves.
inline __m256i scale255(__m256i c, __m256i f) {
  const __m256i f2 = inBothHalves(f);
  const __m256i low = div255(_mm256_mullo_epi16(_mm256_and_si256(c, kLowLanes), f2));
  const __m256i high = div255(_mm256_mullo_epi16(_mm256_srli_epi16(c, 8), f2));
  return _mm256_or_si256(low, _mm256_slli_epi32(high, 8));
}

// Normal blending of premultiplied sources over eight targets.
inline __m256i over(__m256i src, __m256i dst) {
  return _mm256_add_epi32(src, scale255(dst, _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(src, 24))));
}

// Multiplicative blending, as the scalar blend: per colour channel
// min(s × d / 255 + d × (1 − Sa) / 255, d), both terms rounded; the
// target's alpha stays. Channel pairs share a 32-bit lane in 16-bit halves.
inline __m256i multiply(__m256i src, __m256i dst) {
  const __m256i keep = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(src, 24));
  const __m256i keepPair = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
  const auto pair = [&](__m256i s, __m256i d) {
    const __m256i v = _mm256_add_epi32(div255(_mm256_mullo_epi16(s, d)), div255(_mm256_mullo_epi16(d, keepPair)));
    return _mm256_min_epu16(v, d);
  };
  const __m256i low = pair(_mm256_and_si256(src, kLowLanes), _mm256_and_si256(dst, kLowLanes));
  const __m256i high = pair(_mm256_and_si256(_mm256_srli_epi32(src, 8), kLowLanes),
                            _mm256_and_si256(_mm256_srli_epi32(dst, 8), kLowLanes));
  const __m256i colour = _mm256_or_si256(low, _mm256_slli_epi32(high, 8));
  const __m256i alpha = _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u));
  return _mm256_or_si256(_mm256_andnot_si256(alpha, colour), _mm256_and_si256(dst, alpha));
}

inline __m256i blend8(BlendMode mode, __m256i src, __m256i dst) {
  switch (mode) {
    case BlendMode::normal:
      return over(src, dst);
    case BlendMode::additive:
      return _mm256_adds_epu8(src, dst);
    case BlendMode::multiplicative:
      return multiply(src, dst);
  }
  return dst;
}

// One colour channel of `colour` below, at bit `Shift`.
template <int Shift>
inline __m256i colourChannel(const TriangleSetup& s, int ch, __m256i c, __m256i alpha) {
  const __m256i half = _mm256_set1_epi32(128);
  const __m256i screen = _mm256_set1_epi32(s.screen[ch]);
  __m256i v = _mm256_and_si256(_mm256_srli_epi32(c, Shift), _mm256_set1_epi32(0xFF));
  v = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(s.multiply[ch])), half), 8);
  v = _mm256_sub_epi32(
      _mm256_add_epi32(v, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(screen, alpha), half), 8)),
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, screen), half), 8));
  v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), alpha);
  v = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(s.opacity)), half), 8);
  return _mm256_slli_epi32(v, Shift);
}

// Multiply, screen and opacity on eight colours: the scalar colour().
inline __m256i colour8(const TriangleSetup& s, __m256i c) {
  if (s.plain) return c;
  const __m256i alpha = _mm256_srli_epi32(c, 24);
  const __m256i a = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(alpha, _mm256_set1_epi32(s.opacity)), _mm256_set1_epi32(128)), 8);
  return _mm256_or_si256(_mm256_or_si256(colourChannel<0>(s, 0, c, alpha), colourChannel<8>(s, 1, c, alpha)),
                         _mm256_or_si256(colourChannel<16>(s, 2, c, alpha), _mm256_slli_epi32(a, 24)));
}

// ---- Texels -----------------------------------------------------------------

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

// The texels at `at` and `at` + 1 of eight lanes (texel indices from
// `texels`), as two vectors in lane order; lanes outside `any` give 0. Each
// pair is one 64-bit load: on the processors measured, sixteen plain loads
// beat the gathers of the same pairs. A lane outside `any` loads the pair at
// index 0 instead, which every caller's texels hold.
[[gnu::always_inline]] inline void loadPairs(const int* texels, __m256i at, __m256i any, __m256i& left, __m256i& right) {
  alignas(32) int index[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_and_si256(at, any));
  const auto pair = [&](int i) {
    long long both;
    std::memcpy(&both, texels + index[i], sizeof both);
    return both;
  };
  const __m256i low = _mm256_setr_epi64x(pair(0), pair(1), pair(2), pair(3));
  const __m256i high = _mm256_setr_epi64x(pair(4), pair(5), pair(6), pair(7));
  // Each half to (lefts, rights), then the lefts of both halves together.
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i lowSplit = _mm256_permutevar8x32_epi32(low, split);
  const __m256i highSplit = _mm256_permutevar8x32_epi32(high, split);
  left = _mm256_and_si256(_mm256_permute2x128_si256(lowSplit, highSplit, 0x20), any);
  right = _mm256_and_si256(_mm256_permute2x128_si256(lowSplit, highSplit, 0x31), any);
}

// Bilinear texels at eight 16.16 positions, as sampleInside (inside) or
// sample (edges clamped). Lanes outside `any` give 0.
[[gnu::always_inline]] inline __m256i sample8(const RigTexture::Level& level, bool inside, __m256i x, __m256i y, __m256i any) {
  const int* texels = reinterpret_cast<const int*>(level.texels.data());
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(x, 8), byte);
  const __m256i fy = _mm256_and_si256(_mm256_srai_epi32(y, 8), byte);
  const __m256i ix = _mm256_srai_epi32(x, 16), iy = _mm256_srai_epi32(y, 16);
  const __m256i width = _mm256_set1_epi32(level.width);
  const __m256i zero = _mm256_setzero_si256();
  __m256i t00, t10, t01, t11;
  if (inside) {
    // The two texels of a row lie side by side: one 64-bit load brings both.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, width), ix);
    loadPairs(texels, at, any, t00, t10);
    loadPairs(texels + level.width, at, any, t01, t11);
  } else {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i lastY = _mm256_set1_epi32(level.height - 1);
    const auto clamp = [&](__m256i i, __m256i last) { return _mm256_min_epi32(_mm256_max_epi32(i, zero), last); };
    const __m256i row0 = _mm256_mullo_epi32(clamp(iy, lastY), width);
    const __m256i row1 = _mm256_mullo_epi32(clamp(_mm256_add_epi32(iy, one), lastY), width);
    if (level.width >= 2) {
      // The pair starting at the clamped column stays within the row; past
      // the left edge both texels are its left one, past the right edge
      // (the last column included) both are its right one.
      const __m256i lastPair = _mm256_set1_epi32(level.width - 2);
      const __m256i column = clamp(ix, lastPair);
      loadPairs(texels, _mm256_add_epi32(row0, column), any, t00, t10);
      loadPairs(texels, _mm256_add_epi32(row1, column), any, t01, t11);
      const __m256i before = _mm256_cmpgt_epi32(zero, ix), after = _mm256_cmpgt_epi32(ix, lastPair);
      t00 = _mm256_blendv_epi8(t00, t10, after);
      t01 = _mm256_blendv_epi8(t01, t11, after);
      t10 = _mm256_blendv_epi8(t10, t00, before);
      t11 = _mm256_blendv_epi8(t11, t01, before);
    } else {
      // One column: no pair to load, and both texels of a row are the same.
      t00 = t10 = _mm256_mask_i32gather_epi32(zero, texels, row0, any, 4);
      t01 = t11 = _mm256_mask_i32gather_epi32(zero, texels, row1, any, 4);
    }
  }
  // About a quarter of the eights a character draws lie in the empty space
  // around a shape: their texels mix to nothing, without the arithmetic.
  const __m256i all = _mm256_or_si256(_mm256_or_si256(t00, t10), _mm256_or_si256(t01, t11));
  if (_mm256_testz_si256(all, all)) return zero;
  return lerp8(lerp8(t00, t10, fx), lerp8(t01, t11, fx), fy);
}

// ---- Eight pixels -------------------------------------------------------------

// What the walk hands over for each eight pixels: which lanes have their
// first (in0) and second (in1) sample covered, the lanes' texel positions
// (16.16, modulo 2^32) and the first pixel's index in the target. `whole`:
// all sixteen samples lie in the target, so whole loads and stores are
// safe (samples that are not covered go back as they were).
struct Eight {
  __m256i in0, in1, x, y;
  std::size_t pixel;
  bool whole;
};

// Pixel order (one colour per pixel) to sample order (each colour twice):
// samples of pixels 0 to 3, then of pixels 4 to 7.
inline void toSamples(__m256i perPixel, __m256i& first, __m256i& second) {
  const __m256i lo = _mm256_unpacklo_epi32(perPixel, perPixel), hi = _mm256_unpackhi_epi32(perPixel, perPixel);
  first = _mm256_permute2x128_si256(lo, hi, 0x20);
  second = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// The samples' coverage in sample order.
inline void coverageToSamples(const Eight& e, __m256i& first, __m256i& second) {
  const __m256i lo = _mm256_unpacklo_epi32(e.in0, e.in1), hi = _mm256_unpackhi_epi32(e.in0, e.in1);
  first = _mm256_permute2x128_si256(lo, hi, 0x20);
  second = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// Sixteen mask bytes of eight pixels as two vectors in sample order; past
// the end of the mask only the bytes that exist are read.
inline void loadMask(const std::uint8_t* mask, bool whole, std::size_t available, __m256i& first, __m256i& second) {
  __m128i bytes;
  if (whole) {
    bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
  } else {
    alignas(16) std::uint8_t copy[16] = {};
    std::memcpy(copy, mask, std::min<std::size_t>(available, 15));
    bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(copy));
  }
  first = _mm256_cvtepu8_epi32(bytes);
  second = _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
}

// Writes the blended samples where they are covered.
inline void store16(std::uint32_t* out, bool whole, __m256i old0, __m256i old1, __m256i new0, __m256i new1,
                    __m256i cover0, __m256i cover1) {
  int* target = reinterpret_cast<int*>(out);
  if (whole) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), _mm256_blendv_epi8(old0, new0, cover0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8), _mm256_blendv_epi8(old1, new1, cover1));
  } else {
    _mm256_maskstore_epi32(target, cover0, new0);
    _mm256_maskstore_epi32(target + 8, cover1, new1);
  }
}

inline void load16(const std::uint32_t* in, bool whole, __m256i cover0, __m256i cover1, __m256i& old0, __m256i& old1) {
  const int* target = reinterpret_cast<const int*>(in);
  if (whole) {
    old0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target));
    old1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + 8));
  } else {
    old0 = _mm256_maskload_epi32(target, cover0);
    old1 = _mm256_maskload_epi32(target + 8, cover1);
  }
}

// Eight pixels of a plain, unmasked, normally blended triangle whose
// texels lie inside its level: the bulk of a frame.
[[gnu::always_inline]] inline void paintPlain(const TriangleSetup& s, const Ahead& ahead, const Eight& e, std::uint32_t* samples) {
  const __m256i any = _mm256_or_si256(e.in0, e.in1);
  prefetchTexels(*s.level, e.x, e.y, ahead);
  const __m256i c = sample8(*s.level, true, e.x, e.y, any);
  if (_mm256_testz_si256(c, c)) return;  // nothing to blend
  __m256i colour0, colour1, cover0, cover1, old0, old1;
  toSamples(c, colour0, colour1);
  coverageToSamples(e, cover0, cover1);
  std::uint32_t* out = samples + 2 * e.pixel;
  // Over an opaque colour the target does not show through: where every
  // covered pixel is opaque, blending is a copy.
  const __m256i opaque = _mm256_cmpeq_epi32(_mm256_or_si256(c, _mm256_set1_epi32(0x00FFFFFF)), _mm256_set1_epi32(-1));
  if (_mm256_testc_si256(opaque, any)) {
    if (e.whole) load16(out, true, cover0, cover1, old0, old1);
    store16(out, e.whole, old0, old1, colour0, colour1, cover0, cover1);
    return;
  }
  load16(out, e.whole, cover0, cover1, old0, old1);
  store16(out, e.whole, old0, old1, over(colour0, old0), over(colour1, old1), cover0, cover1);
}

// Eight pixels of any triangle: colour, mask and blend mode as the scalar
// loops have them.
[[gnu::always_inline]] inline void paintAny(const TriangleSetup& s, const Ahead& ahead, const Eight& e, std::uint32_t* samples,
                     std::size_t sampleCount) {
  const __m256i any = _mm256_or_si256(e.in0, e.in1);
  if (s.inside) prefetchTexels(*s.level, e.x, e.y, ahead);
  const __m256i c = colour8(s, sample8(*s.level, s.inside, e.x, e.y, any));
  if (_mm256_testz_si256(c, c)) return;  // nothing blends into anything
  __m256i src0, src1, cover0, cover1, old0, old1;
  toSamples(c, src0, src1);
  coverageToSamples(e, cover0, cover1);
  if (s.mask != nullptr) {
    __m256i mask0, mask1;
    loadMask(s.mask + 2 * e.pixel, e.whole, sampleCount - 2 * e.pixel, mask0, mask1);
    if (s.invertMask) {
      mask0 = _mm256_sub_epi32(_mm256_set1_epi32(255), mask0);
      mask1 = _mm256_sub_epi32(_mm256_set1_epi32(255), mask1);
    }
    src0 = scale255(src0, mask0);
    src1 = scale255(src1, mask1);
  }
  std::uint32_t* out = samples + 2 * e.pixel;
  load16(out, e.whole, cover0, cover1, old0, old1);
  store16(out, e.whole, old0, old1, blend8(s.blend, src0, old0), blend8(s.blend, src1, old1), cover0, cover1);
}

// Eight pixels of a mask triangle: each covered sample gains the texel's
// alpha, m + alpha × (255 − m) / 255 as maskTriangle has it, on sixteen
// 16-bit lanes in sample order.
[[gnu::always_inline]] inline void maskEight(const TriangleSetup& s, const Eight& e, std::uint8_t* samples, std::size_t sampleCount) {
  const __m256i any = _mm256_or_si256(e.in0, e.in1);
  const __m256i alpha = _mm256_srli_epi32(sample8(*s.level, s.inside, e.x, e.y, any), 24);
  if (_mm256_testz_si256(alpha, alpha)) return;
  // Each pixel's alpha in both 16-bit halves of its lane: one per sample.
  const __m256i gain = _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16));
  const __m256i cover = _mm256_blend_epi16(e.in0, e.in1, 0xAA);
  std::uint8_t* out = samples + 2 * e.pixel;
  alignas(16) std::uint8_t copy[16] = {};
  const std::size_t available = std::min<std::size_t>(sampleCount - 2 * e.pixel, 16);
  std::uint8_t* bytes = e.whole ? out : copy;
  if (!e.whole) std::memcpy(copy, out, available);
  // Sample order already: the mask has two bytes per pixel.
  const __m256i m = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
  const __m256i x = _mm256_mullo_epi16(gain, _mm256_sub_epi16(_mm256_set1_epi16(255), m));
  const __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  const __m256i added = _mm256_add_epi16(m, _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8));
  const __m256i result = _mm256_blendv_epi8(m, added, cover);
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(result, result), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(packed));
  if (!e.whole) std::memcpy(out, copy, available);
}

// ---- Walking a triangle ---------------------------------------------------------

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

// Whether the texel positions over the box stay far inside 32 bits, so that
// clamping them lane by lane sees their true value. Inside the level they
// always do.
bool texelsFit32(const TriangleSetup& s, std::int64_t columns, std::int64_t rows) {
  if (s.inside) return true;
  constexpr std::int64_t kLimit = std::int64_t{1} << 30;
  for (const std::int64_t i : {std::int64_t{0}, columns - 1}) {
    for (const std::int64_t j : {std::int64_t{0}, rows - 1}) {
      const std::int64_t x = s.rowTexelX + s.stepTexelXx * i + s.stepTexelXy * j;
      const std::int64_t y = s.rowTexelY + s.stepTexelYx * i + s.stepTexelYy * j;
      if (x < -kLimit || x >= kLimit || y < -kLimit || y >= kLimit) return false;
    }
  }
  return true;
}

// Coverage of eight pixels by edge values: a sample is inside where all
// three values (bias included) are at least 0, so where their OR is.
inline __m256i inside(__m256i a, __m256i b, __m256i c) {
  return _mm256_cmpgt_epi32(_mm256_or_si256(_mm256_or_si256(a, b), c), _mm256_set1_epi32(-1));
}

// The edge values of eight pixels' first samples; the second samples' are
// those plus `second`.
struct Edges {
  __m256i e[3];

  __m256i first() const { return inside(e[0], e[1], e[2]); }
  __m256i other(const Edges& second) const {
    return inside(_mm256_add_epi32(e[0], second.e[0]), _mm256_add_epi32(e[1], second.e[1]),
                  _mm256_add_epi32(e[2], second.e[2]));
  }
  void add(const Edges& step) {
    for (int k = 0; k < 3; ++k) e[k] = _mm256_add_epi32(e[k], step.e[k]);
  }
};

// Calls `eight(Eight)` for every eight pixels of the triangle's box with a
// covered sample, coverage decided by edge functions in 32-bit lanes (the
// values need only be exact where they are tested, inside the box; steps
// may wrap). A row's runs of eight start at its first covered pixel, and
// the row ends once both samples' runs have ended: a triangle covers one
// interval of each row per sample. False when the values do not fit.
template <class Visit>
bool walkTriangle(const TriangleSetup& s, int width, Visit&& eight) {
  const std::int64_t columns = s.x1 - s.x0 + 1, rows = s.y1 - s.y0 + 1;
  if (!edgesFit32(s, columns, rows) || !texelsFit32(s, columns, rows)) return false;
  Edges row, down, across, second;
  std::int32_t stepX[3];
  for (int k = 0; k < 3; ++k) {
    stepX[k] = low32(s.stepX[k]);
    row.e[k] = _mm256_add_epi32(_mm256_set1_epi32(low32(s.edge[k] + s.bias[k])),
                                _mm256_mullo_epi32(_mm256_set1_epi32(stepX[k]), kLanes));
    down.e[k] = _mm256_set1_epi32(low32(s.stepY[k]));
    across.e[k] = _mm256_set1_epi32(low32(s.stepX[k] * 8));
    second.e[k] = _mm256_set1_epi32(low32(s.toSecond[k]));
  }
  const std::int64_t texelXx = s.stepTexelXx, texelYx = s.stepTexelYx;
  const std::int64_t texelXy = s.stepTexelXy, texelYy = s.stepTexelYy;
  const __m256i texelStepX = _mm256_mullo_epi32(_mm256_set1_epi32(low32(texelXx)), kLanes);
  const __m256i texelStepY = _mm256_mullo_epi32(_mm256_set1_epi32(low32(texelYx)), kLanes);
  // Whole loads and stores may reach into the rows below, never past the
  // triangle's last row.
  const std::size_t limit = static_cast<std::size_t>(width) * (s.y1 + 1);
  std::size_t first = static_cast<std::size_t>(s.y0) * width + s.x0;
  std::int64_t rowX = s.rowTexelX, rowY = s.rowTexelY;
  for (std::int64_t j = 0; j < rows; ++j) {
    std::int64_t start = -1;
    Edges e = row;
    for (std::int64_t i = 0; i < columns; i += 8, e.add(across)) {
      __m256i any = _mm256_or_si256(e.first(), e.other(second));
      if (columns - i < 8) {
        any = _mm256_and_si256(any, _mm256_cmpgt_epi32(_mm256_set1_epi32(low32(columns - i)), kLanes));
      }
      const unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(any)));
      if (bits != 0) {
        start = i + __builtin_ctz(bits);
        break;
      }
    }
    if (start >= 0) {
      for (int k = 0; k < 3; ++k) {
        e.e[k] =
            _mm256_add_epi32(row.e[k], _mm256_set1_epi32(static_cast<std::int32_t>(
                                           static_cast<std::uint32_t>(stepX[k]) * static_cast<std::uint32_t>(start))));
      }
      bool started0 = false, started1 = false;
      for (std::int64_t i = start; i < columns; i += 8, e.add(across)) {
        Eight px;
        px.in0 = e.first();
        px.in1 = e.other(second);
        if (columns - i < 8) {
          const __m256i box = _mm256_cmpgt_epi32(_mm256_set1_epi32(low32(columns - i)), kLanes);
          px.in0 = _mm256_and_si256(px.in0, box);
          px.in1 = _mm256_and_si256(px.in1, box);
        }
        const unsigned bits0 = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(px.in0)));
        const unsigned bits1 = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(px.in1)));
        if ((bits0 | bits1) != 0) {
          px.x = _mm256_add_epi32(_mm256_set1_epi32(low32(rowX + texelXx * i)), texelStepX);
          px.y = _mm256_add_epi32(_mm256_set1_epi32(low32(rowY + texelYx * i)), texelStepY);
          px.pixel = first + static_cast<std::size_t>(i);
          px.whole = px.pixel + 8 <= limit;
          eight(px);
        }
        // A run has ended when it has started and the last lane is out.
        started0 = started0 || bits0 != 0;
        started1 = started1 || bits1 != 0;
        if (started0 && started1 && ((bits0 | bits1) & 0x80) == 0) break;
      }
    }
    row.add(down);
    first += width;
    rowX += texelXy;
    rowY += texelYy;
  }
  return true;
}

// A row of a plain triangle too large for walkTriangle: the pixels from
// `from` to `to` (offsets from the box's first column) with the sample
// ranges [lo0, hi0] and [lo1, hi1]; `out` and (tx, ty) belong to `from`.
[[gnu::noinline]] void fastRow(const TriangleSetup& s, std::uint32_t* out, std::int64_t from, std::int64_t to,
                               std::int64_t lo0, std::int64_t hi0, std::int64_t lo1, std::int64_t hi1, std::int64_t tx,
                               std::int64_t ty) {
  if (to - from > INT32_MAX / 2) {
    fastRowScalar(s, out, from, to, lo0, hi0, lo1, hi1, tx, ty);
    return;
  }
  const __m256i stepX = _mm256_mullo_epi32(_mm256_set1_epi32(low32(s.stepTexelXx)), kLanes);
  const __m256i stepY = _mm256_mullo_epi32(_mm256_set1_epi32(low32(s.stepTexelYx)), kLanes);
  const Ahead ahead(s);
  // Sample ranges relative to `from`, so that the lane numbers compare.
  const auto offset = [&](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v - from, -1, to - from + 1));
  };
  const __m256i firstFrom = _mm256_set1_epi32(offset(lo0) - 1), firstTo = _mm256_set1_epi32(offset(hi0) + 1);
  const __m256i secondFrom = _mm256_set1_epi32(offset(lo1) - 1), secondTo = _mm256_set1_epi32(offset(hi1) + 1);
  const std::int64_t count = to - from + 1;
  for (std::int64_t i = 0; i < count; i += 8) {
    const __m256i pixel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(i)), kLanes);
    Eight e;
    e.in0 = _mm256_and_si256(_mm256_cmpgt_epi32(pixel, firstFrom), _mm256_cmpgt_epi32(firstTo, pixel));
    e.in1 = _mm256_and_si256(_mm256_cmpgt_epi32(pixel, secondFrom), _mm256_cmpgt_epi32(secondTo, pixel));
    const __m256i any = _mm256_or_si256(e.in0, e.in1);
    if (_mm256_testz_si256(any, any)) continue;
    e.x = _mm256_add_epi32(_mm256_set1_epi32(low32(tx + s.stepTexelXx * i)), stepX);
    e.y = _mm256_add_epi32(_mm256_set1_epi32(low32(ty + s.stepTexelYx * i)), stepY);
    // Counted from `out`; whole only within the row.
    e.pixel = static_cast<std::size_t>(i);
    e.whole = i + 8 <= count;
    paintPlain(s, ahead, e, out);
  }
}

// Each kind of triangle walks in a function of its own, so that the
// compiler keeps each loop's values in registers.
[[gnu::noinline]] bool paintPlainTriangle(const TriangleSetup& s, std::uint32_t* samples, int width) {
  const Ahead ahead(s);
  return walkTriangle(s, width, [&](const Eight& e) { paintPlain(s, ahead, e, samples); });
}

[[gnu::noinline]] bool paintAnyTriangle(const TriangleSetup& s, std::uint32_t* samples, int width) {
  const Ahead ahead(s);
  // The mask has the target's size; the samples past the triangle's last
  // row are not needed.
  const std::size_t sampleCount = 2 * static_cast<std::size_t>(width) * (s.y1 + 1);
  return walkTriangle(s, width, [&](const Eight& e) { paintAny(s, ahead, e, samples, sampleCount); });
}

bool paintWhole(const TriangleSetup& s, std::uint32_t* samples, int width) {
  if (s.inside && s.plain && s.mask == nullptr && s.blend == BlendMode::normal) {
    return paintPlainTriangle(s, samples, width);
  }
  return paintAnyTriangle(s, samples, width);
}

[[gnu::noinline]] bool maskWhole(const TriangleSetup& s, std::uint8_t* samples, int width) {
  const std::size_t sampleCount = 2 * static_cast<std::size_t>(width) * (s.y1 + 1);
  return walkTriangle(s, width, [&](const Eight& e) { maskEight(s, e, samples, sampleCount); });
}

}  // namespace
}  // namespace kw::render::avx2
