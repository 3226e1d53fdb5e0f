#pragma once

#include <cstdint>

#include "character/render/RigImage.h"
#include "character/render/RigRaster.h"

// What the span loops need of one triangle, prepared by RigRaster.cpp. The
// loops themselves are compiled once per instruction set (RasterKernels.inc);
// they use integer arithmetic only, so every variant writes the same bytes.
namespace kw::render {

struct TriangleSetup {
  int x0, x1, y0, y1;  // pixels to visit: [x0, x1] × [y0, y1]
  // Edge values at sample 0 of pixel (x0, y0), their steps per pixel in x
  // and y, the offset from sample 0 to sample 1, and the fill-rule bias.
  std::int64_t edge[3], stepX[3], stepY[3], toSecond[3], bias[3];
  // Texel position (16.16, of the level) at the centre of each row's first
  // pixel is rowTexel + y × stepTexelY; it steps by stepTexelX per pixel.
  std::int64_t rowTexelX, rowTexelY, stepTexelXx, stepTexelYx, stepTexelXy, stepTexelYy;
  const RigTexture::Level* level;
  bool inside;  // every texel the triangle reads lies inside the level: no clamping
  // Colour, in 1/256 units: multiply and screen per B, G, R; opacity.
  std::int32_t multiply[3], screen[3], opacity;
  bool plain;  // multiply 1, screen 0, opacity 1
  BlendMode blend;
  const std::uint8_t* mask;  // samples of a mask of the same size, or null
  bool invertMask;
};

struct RasterKernels {
  void (*paint)(const TriangleSetup& s, std::uint32_t* samples, int width);
  void (*mask)(const TriangleSetup& s, std::uint8_t* samples, int width);
  void (*resolve)(const std::uint32_t* samples, std::uint32_t* pixels, int width, const PixelRect& rect);
};

namespace baseline {
extern const RasterKernels kernels;
}
namespace avx2 {
extern const RasterKernels kernels;
}

}  // namespace kw::render
