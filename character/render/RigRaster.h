#pragma once

#include <cstdint>
#include <vector>

#include "character/render/RigAllocator.h"
#include "character/render/RigImage.h"

// The software rasterizer of the rig framework. Targets hold premultiplied
// BGRA (B in the lowest byte) with two samples per pixel, top row first;
// resolving averages the two samples into one pixel. Coordinates are
// pixels with y growing downwards, snapped to 1/256 pixel. A sample lying
// exactly on an edge belongs to the triangle for which that edge is a top
// or a left edge, so triangles that share an edge cover each sample once.
namespace kw::render {

enum class BlendMode : std::uint8_t { normal, additive, multiplicative };

struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) × [y0, y1)
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  void include(const PixelRect& r);
};

// A buffer of two values per pixel (colour samples or mask coverage) that
// remembers what was drawn since it was last cleared, so that clearing
// and resolving touch only that.
template <class T>
struct SampleBuffer {
  int width = 0, height = 0;
  RigVector<T> samples;  // sample s of pixel (x, y) at 2 × (y × width + x) + s
  PixelRect drawn;
  std::uint64_t clears = 0;  // counts resize and clear, so a reader can tell its last content is gone

  bool resize(int w, int h);
  void clear();
};

struct RasterTarget : SampleBuffer<std::uint32_t> {
  RigVector<std::uint32_t> pixels;  // resolved, width × height
  PixelRect resolved;               // what `pixels` may hold that is not zero

  bool resize(int w, int h);
  void clear();
  void resolve();
  // For redrawing a part of the previous frame: zero the samples of `r`;
  // resolve the samples of `r` into `pixels` (the rest stays as it was).
  void clearRect(const PixelRect& r);
  void resolveRect(const PixelRect& r);
};

using RasterMask = SampleBuffer<std::uint8_t>;

struct RasterVertex {
  float x, y;  // pixels, y down
  float u, v;  // texture coordinates; v = 1 is the image's top row
};

struct RasterPaint {
  const RigTexture* texture = nullptr;
  float opacity = 1;
  float multiply[3] = {1, 1, 1};  // red, green, blue
  float screen[3] = {0, 0, 0};
  BlendMode blend = BlendMode::normal;
  const RasterMask* mask = nullptr;  // null: unmasked
  bool invertMask = false;
  // Only the pixels inside, when set: each pixel drawn gets the same bytes
  // as it would without the clip.
  const PixelRect* clip = nullptr;
};

// What of a vertex decides the pixels it draws: its position as the
// rasterizer snaps it (the exact coordinates where it lies beyond the
// guard band or is not finite) and its texture coordinates. Two vertices
// with the same key draw the same bytes.
struct RasterVertexKey {
  std::int64_t x, y;
  float u, v;
  bool operator==(const RasterVertexKey&) const = default;
};
RasterVertexKey rasterVertexKey(const RasterVertex& v, int width, int height);

// What of a paint's opacity and colours decides the pixels it draws: each as
// the rasterizer rounds it, to 1/256. Two paints with the same key (and the
// same texture, blend and mask) draw the same bytes.
struct RasterColourKey {
  std::int32_t opacity = 0;
  std::int32_t multiply[3] = {}, screen[3] = {};
  bool operator==(const RasterColourKey&) const = default;
};
RasterColourKey rasterColourKey(float opacity, const float multiply[3], const float screen[3]);

// Draws indexed triangles. Triangles with a coordinate that is not finite,
// or without area, are skipped; parts outside the target are clipped.
void rasterTriangles(RasterTarget& target, const RasterVertex* vertices, int vertexCount, const std::uint16_t* indices,
                     int indexCount, const RasterPaint& paint);

// Adds triangles to a mask: each covered sample gains the texture's alpha.
void rasterMask(RasterMask& mask, const RasterVertex* vertices, int vertexCount, const std::uint16_t* indices,
                int indexCount, const RigTexture* texture, const PixelRect* clip = nullptr);

// Which compiled variant of the span loops runs. All give the same bytes;
// the choice only exists so that tests can compare them.
enum class RasterPath : std::uint8_t { automatic, baseline, avx2 };
bool rasterPathAvailable(RasterPath path);
void setRasterPath(RasterPath path);

}  // namespace kw::render
