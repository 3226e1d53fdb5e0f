#include "character/render/RigRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "character/render/RasterKernels.h"

namespace kw::render {

namespace {

constexpr int kSubpixel = 256;   // fixed-point steps per pixel
constexpr double kGuard = 8192;  // pixels beyond the target before clipping
constexpr int kMaxSide = 16384;

const RasterKernels* chosenKernels = nullptr;

const RasterKernels& kernels() {
  if (chosenKernels == nullptr) setRasterPath(RasterPath::automatic);
  return *chosenKernels;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// std::llround for a finite value within the range of int64, without the
// library call: it runs a dozen times for every triangle. Truncation and the
// remainder are both exact in binary floating point, so the result is too.
std::int64_t roundHalfAway(double value) {
  const auto whole = static_cast<std::int64_t>(value);
  const double rest = value - static_cast<double>(whole);
  return rest >= 0.5 ? whole + 1 : (rest <= -0.5 ? whole - 1 : whole);
}

std::int64_t fixed16(double value) {
  // Far outside any texture either way; clamping keeps the conversion defined.
  return roundHalfAway(std::clamp(value, -1e12, 1e12) * 65536.0);
}

// Sutherland–Hodgman against the guard rectangle, for the rare triangle
// whose corners lie far outside the target.
std::vector<RasterVertex> clipToGuard(const RasterVertex* tri[3], int width, int height) {
  std::vector<RasterVertex> poly = {*tri[0], *tri[1], *tri[2]};
  const double bounds[4] = {-kGuard, width + kGuard, -kGuard, height + kGuard};
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    const auto coord = [&](const RasterVertex& v) { return side < 2 ? v.x : v.y; };
    const auto inside = [&](const RasterVertex& v) {
      return side % 2 == 0 ? coord(v) >= bounds[side] : coord(v) <= bounds[side];
    };
    std::vector<RasterVertex> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const RasterVertex& a = poly[i];
      const RasterVertex& b = poly[(i + 1) % poly.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        const double t = (bounds[side] - coord(a)) / (static_cast<double>(coord(b)) - coord(a));
        const auto mix = [&](float p, float q) { return static_cast<float>(p + (q - p) * t); };
        out.push_back({mix(a.x, b.x), mix(a.y, b.y), mix(a.u, b.u), mix(a.v, b.v)});
      }
    }
    poly = std::move(out);
  }
  return poly;
}

bool finite(const RasterVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

// A vertex on the fixed-point grid, snapped once for all the triangles that
// share it.
struct SnappedVertex {
  std::int64_t x, y;
  bool usable;  // every coordinate finite
  bool far;     // beyond the guard band
};

SnappedVertex snapInside(const RasterVertex& v) {
  return {roundHalfAway(static_cast<double>(v.x) * kSubpixel), roundHalfAway(static_cast<double>(v.y) * kSubpixel),
          true, false};
}

SnappedVertex snap(const RasterVertex& v, int width, int height) {
  if (!finite(v)) return {0, 0, false, false};
  if (v.x < -kGuard || v.x > width + kGuard || v.y < -kGuard || v.y > height + kGuard) return {0, 0, true, true};
  return snapInside(v);
}

}  // namespace

RasterVertexKey rasterVertexKey(const RasterVertex& v, int width, int height) {
  const SnappedVertex s = snap(v, width, height);
  if (s.usable && !s.far) return {s.x, s.y, v.u, v.v};
  // Clipping against the guard band works on the coordinates themselves.
  std::uint32_t bx, by;
  std::memcpy(&bx, &v.x, sizeof bx);
  std::memcpy(&by, &v.y, sizeof by);
  return {std::numeric_limits<std::int64_t>::min() + bx, std::numeric_limits<std::int64_t>::min() + by, v.u, v.v};
}

namespace {

// One triangle, already inside the guard band and snapped, into the span
// loops.
template <class Run>
void setUpTriangle(const RasterVertex* const corners[3], const SnappedVertex* const snapped[3], int width, int height,
                   const PixelRect* clip, const RigTexture& texture, TriangleSetup& s, PixelRect& drawn, Run&& run) {
  const RasterVertex* v[3] = {corners[0], corners[1], corners[2]};
  std::int64_t x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = snapped[i]->x;
    y[i] = snapped[i]->y;
  }
  std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
    std::swap(v[1], v[2]);
    area = -area;
  }

  const std::int64_t minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
  const std::int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
  // Samples sit at 1/4 and 3/4 of a pixel (64 and 192 in fixed point).
  const std::int64_t px0 = std::max<std::int64_t>(0, floorDiv(minX - 192 + kSubpixel - 1, kSubpixel));
  const std::int64_t px1 = std::min<std::int64_t>(width - 1, floorDiv(maxX - 64, kSubpixel));
  const std::int64_t py0 = std::max<std::int64_t>(0, floorDiv(minY - 192 + kSubpixel - 1, kSubpixel));
  const std::int64_t py1 = std::min<std::int64_t>(height - 1, floorDiv(maxY - 64, kSubpixel));
  if (px0 > px1 || py0 > py1) return;
  // A partial redraw passes every triangle of a mesh that reaches the clip:
  // those that miss it are dropped before the texture set-up.
  if (clip != nullptr && (px1 < clip->x0 || px0 >= clip->x1 || py1 < clip->y0 || py0 >= clip->y1)) return;
  s.x0 = static_cast<int>(px0);
  s.x1 = static_cast<int>(px1);
  s.y0 = static_cast<int>(py0);
  s.y1 = static_cast<int>(py1);

  const std::int64_t sx = px0 * kSubpixel + 64, sy = py0 * kSubpixel + 64;
  for (int k = 0; k < 3; ++k) {
    const int n = (k + 1) % 3;
    const std::int64_t dx = x[n] - x[k], dy = y[n] - y[k];
    s.edge[k] = dx * (sy - y[k]) - dy * (sx - x[k]);
    s.stepX[k] = -dy * kSubpixel;
    s.stepY[k] = dx * kSubpixel;
    s.toSecond[k] = (dx - dy) * (kSubpixel / 2);
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    s.bias[k] = topLeft ? 0 : -1;
  }

  // Texture coordinates are an affine function of the position; the level
  // is chosen per triangle from how many texels one pixel covers.
  const double fx0 = static_cast<double>(x[0]) / kSubpixel, fy0 = static_cast<double>(y[0]) / kSubpixel;
  const double e1x = static_cast<double>(x[1] - x[0]) / kSubpixel, e1y = static_cast<double>(y[1] - y[0]) / kSubpixel;
  const double e2x = static_cast<double>(x[2] - x[0]) / kSubpixel, e2y = static_cast<double>(y[2] - y[0]) / kSubpixel;
  const double det = e1x * e2y - e2x * e1y;
  const double du1 = static_cast<double>(v[1]->u) - v[0]->u, du2 = static_cast<double>(v[2]->u) - v[0]->u;
  const double dv1 = static_cast<double>(v[1]->v) - v[0]->v, dv2 = static_cast<double>(v[2]->v) - v[0]->v;
  const double dudx = (du1 * e2y - du2 * e1y) / det, dudy = (du2 * e1x - du1 * e2x) / det;
  const double dvdx = (dv1 * e2y - dv2 * e1y) / det, dvdy = (dv2 * e1x - dv1 * e2x) / det;

  const RigTexture::Level& base = texture.levels.front();
  const double texelArea = std::fabs(dudx * dvdy - dudy * dvdx) * base.width * base.height;
  int level = 0;
  if (texelArea > 1) {
    level = static_cast<int>(std::floor(0.5 * std::log2(texelArea) + 0.5));
    level = std::clamp(level, 0, static_cast<int>(texture.levels.size()) - 1);
  }
  s.level = &texture.levels[static_cast<std::size_t>(level)];
  const double w = s.level->width, h = s.level->height;
  const double cx = static_cast<double>(px0) + 0.5 - fx0, cy = static_cast<double>(py0) + 0.5 - fy0;
  const double u0 = v[0]->u + dudx * cx + dudy * cy, v0 = v[0]->v + dvdx * cx + dvdy * cy;
  s.rowTexelX = fixed16(u0 * w - 0.5);
  s.rowTexelY = fixed16((1 - v0) * h - 0.5);
  s.stepTexelXx = fixed16(dudx * w);
  s.stepTexelYx = fixed16(-dvdx * h);
  s.stepTexelXy = fixed16(dudy * w);
  s.stepTexelYy = fixed16(-dvdy * h);
  // A clipped triangle starts where the clip does. Edge values and texel
  // positions step in integers, so stepping ahead here gives every pixel
  // the very values an unclipped draw gives it: a part redrawn matches a
  // whole frame byte for byte.
  if (clip != nullptr) {
    const int cx0 = std::max(s.x0, clip->x0), cx1 = std::min(s.x1, clip->x1 - 1);
    const int cy0 = std::max(s.y0, clip->y0), cy1 = std::min(s.y1, clip->y1 - 1);
    if (cx0 > cx1 || cy0 > cy1) return;
    const std::int64_t dx = cx0 - s.x0, dy = cy0 - s.y0;
    for (int k = 0; k < 3; ++k) s.edge[k] += s.stepX[k] * dx + s.stepY[k] * dy;
    s.rowTexelX += s.stepTexelXx * dx + s.stepTexelXy * dy;
    s.rowTexelY += s.stepTexelYx * dx + s.stepTexelYy * dy;
    s.x0 = cx0;
    s.x1 = cx1;
    s.y0 = cy0;
    s.y1 = cy1;
  }
  // The texel positions are linear over the pixels visited: their extremes
  // lie at the corners of that rectangle.
  s.inside = true;
  for (const std::int64_t row : {std::int64_t{0}, static_cast<std::int64_t>(s.y1 - s.y0)}) {
    for (const std::int64_t column : {std::int64_t{0}, static_cast<std::int64_t>(s.x1 - s.x0)}) {
      const std::int64_t tx = s.rowTexelX + s.stepTexelXx * column + s.stepTexelXy * row;
      const std::int64_t ty = s.rowTexelY + s.stepTexelYx * column + s.stepTexelYy * row;
      s.inside = s.inside && tx >= 0 && ty >= 0 && (tx >> 16) + 1 < s.level->width && (ty >> 16) + 1 < s.level->height;
    }
  }

  drawn.include({s.x0, s.y0, s.x1 + 1, s.y1 + 1});
  run(s);
}

template <class Run>
void eachTriangle(const RasterVertex* vertices, int vertexCount, const std::uint16_t* indices, int indexCount,
                  int width, int height, const PixelRect* clip, const RigTexture& texture, TriangleSetup& s,
                  PixelRect& drawn, Run&& run) {
  // Kept between calls: a frame draws a few dozen meshes.
  thread_local std::vector<SnappedVertex> snapped;
  snapped.resize(static_cast<std::size_t>(std::max(vertexCount, 0)));
  for (int i = 0; i < vertexCount; ++i) snapped[static_cast<std::size_t>(i)] = snap(vertices[i], width, height);
  for (int t = 0; t + 2 < indexCount; t += 3) {
    if (indices[t] >= vertexCount || indices[t + 1] >= vertexCount || indices[t + 2] >= vertexCount) continue;
    const RasterVertex* tri[3] = {&vertices[indices[t]], &vertices[indices[t + 1]], &vertices[indices[t + 2]]};
    const SnappedVertex* corners[3] = {&snapped[indices[t]], &snapped[indices[t + 1]], &snapped[indices[t + 2]]};
    if (!corners[0]->usable || !corners[1]->usable || !corners[2]->usable) continue;
    if (!corners[0]->far && !corners[1]->far && !corners[2]->far) {
      setUpTriangle(tri, corners, width, height, clip, texture, s, drawn, run);
      continue;
    }
    const std::vector<RasterVertex> poly = clipToGuard(tri, width, height);
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
      const RasterVertex* piece[3] = {&poly[0], &poly[i], &poly[i + 1]};
      // Clipping leaves the corners on the guard band (up to rounding).
      const SnappedVertex pieceSnapped[3] = {snapInside(poly[0]), snapInside(poly[i]), snapInside(poly[i + 1])};
      const SnappedVertex* pieceCorners[3] = {&pieceSnapped[0], &pieceSnapped[1], &pieceSnapped[2]};
      setUpTriangle(piece, pieceCorners, width, height, clip, texture, s, drawn, run);
    }
  }
}

std::int32_t unit256(float value) {
  if (!(value > 0)) return 0;
  if (value >= 1) return 256;
  return static_cast<std::int32_t>(std::lround(value * 256));
}

}  // namespace

RasterColourKey rasterColourKey(float opacity, const float multiply[3], const float screen[3]) {
  RasterColourKey key;
  key.opacity = unit256(opacity);
  for (int ch = 0; ch < 3; ++ch) {
    key.multiply[ch] = unit256(multiply[ch]);
    key.screen[ch] = unit256(screen[ch]);
  }
  return key;
}

void PixelRect::include(const PixelRect& r) {
  if (r.empty()) return;
  if (empty()) {
    *this = r;
    return;
  }
  x0 = std::min(x0, r.x0);
  y0 = std::min(y0, r.y0);
  x1 = std::max(x1, r.x1);
  y1 = std::max(y1, r.y1);
}

template <class T>
bool SampleBuffer<T>::resize(int w, int h) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  // A fresh allocation reads as zeros (RigAllocator): the pages of a new
  // size are neither cleared nor touched until something is drawn there.
  // The old buffer goes first, so that both are never held at once.
  RigVector<T>().swap(samples);
  try {
    samples.resize(2 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  } catch (const std::bad_alloc&) {
    samples.clear();
    width = height = 0;
    return false;
  }
  width = w;
  height = h;
  drawn = {};
  ++clears;
  return true;
}

template <class T>
void SampleBuffer<T>::clear() {
  for (int y = drawn.y0; y < drawn.y1; ++y) {
    T* row = samples.data() + 2 * (static_cast<std::size_t>(y) * width + drawn.x0);
    std::fill(row, row + 2 * (drawn.x1 - drawn.x0), T{});
  }
  drawn = {};
  ++clears;
}

template struct SampleBuffer<std::uint32_t>;
template struct SampleBuffer<std::uint8_t>;

bool RasterTarget::resize(int w, int h) {
  if (!SampleBuffer<std::uint32_t>::resize(w, h)) return false;
  RigVector<std::uint32_t>().swap(pixels);
  try {
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  } catch (const std::bad_alloc&) {
    samples.clear();
    width = height = 0;
    return false;
  }
  resolved = {};
  return true;
}

void RasterTarget::clear() { SampleBuffer<std::uint32_t>::clear(); }

void RasterTarget::clearRect(const PixelRect& r) {
  const PixelRect area{std::max(r.x0, drawn.x0), std::max(r.y0, drawn.y0), std::min(r.x1, drawn.x1),
                       std::min(r.y1, drawn.y1)};
  if (area.empty()) return;
  for (int y = area.y0; y < area.y1; ++y) {
    std::uint32_t* row = samples.data() + 2 * (static_cast<std::size_t>(y) * width + area.x0);
    std::fill(row, row + 2 * (area.x1 - area.x0), 0u);
  }
}

void RasterTarget::resolveRect(const PixelRect& r) {
  const PixelRect area{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width), std::min(r.y1, height)};
  if (area.empty()) return;
  kernels().resolve(samples.data(), pixels.data(), width, area);
  resolved.include(area);
}

void RasterTarget::resolve() {
  PixelRect area = resolved;
  area.include(drawn);
  if (!area.empty()) kernels().resolve(samples.data(), pixels.data(), width, area);
  resolved = drawn;
}

void rasterTriangles(RasterTarget& target, const RasterVertex* vertices, int vertexCount, const std::uint16_t* indices,
                     int indexCount, const RasterPaint& paint) {
  if (target.width <= 0 || paint.texture == nullptr || paint.texture->levels.empty() || vertices == nullptr ||
      indices == nullptr) {
    return;
  }
  if (paint.mask != nullptr && (paint.mask->width != target.width || paint.mask->height != target.height)) return;
  TriangleSetup s{};
  // The shader order is blue, green, red: the target's byte order.
  for (int ch = 0; ch < 3; ++ch) {
    s.multiply[ch] = unit256(paint.multiply[2 - ch]);
    s.screen[ch] = unit256(paint.screen[2 - ch]);
  }
  s.opacity = unit256(paint.opacity);
  if (s.opacity == 0 && paint.blend != BlendMode::multiplicative) return;
  s.plain = s.opacity == 256 && s.multiply[0] == 256 && s.multiply[1] == 256 && s.multiply[2] == 256 &&
            s.screen[0] == 0 && s.screen[1] == 0 && s.screen[2] == 0;
  s.blend = paint.blend;
  s.mask = paint.mask == nullptr ? nullptr : paint.mask->samples.data();
  s.invertMask = paint.invertMask;
  const RasterKernels& k = kernels();
  eachTriangle(vertices, vertexCount, indices, indexCount, target.width, target.height, paint.clip, *paint.texture, s,
               target.drawn,
               [&](const TriangleSetup& t) { k.paint(t, target.samples.data(), target.width); });
}

void rasterMask(RasterMask& mask, const RasterVertex* vertices, int vertexCount, const std::uint16_t* indices,
                int indexCount, const RigTexture* texture, const PixelRect* clip) {
  if (mask.width <= 0 || texture == nullptr || texture->levels.empty() || vertices == nullptr || indices == nullptr) {
    return;
  }
  TriangleSetup s{};
  const RasterKernels& k = kernels();
  eachTriangle(vertices, vertexCount, indices, indexCount, mask.width, mask.height, clip, *texture, s, mask.drawn,
               [&](const TriangleSetup& t) { k.mask(t, mask.samples.data(), mask.width); });
}

bool rasterPathAvailable(RasterPath path) {
  switch (path) {
    case RasterPath::automatic:
    case RasterPath::baseline:
      return true;
    case RasterPath::avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
  }
  return false;
}

void setRasterPath(RasterPath path) {
  if (path == RasterPath::automatic)
    path = rasterPathAvailable(RasterPath::avx2) ? RasterPath::avx2 : RasterPath::baseline;
  chosenKernels = path == RasterPath::avx2 && rasterPathAvailable(path) ? &avx2::kernels : &baseline::kernels;
}

}  // namespace kw::render
