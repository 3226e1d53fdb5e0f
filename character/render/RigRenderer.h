#pragma once

#include <cstdint>
#include <vector>

#include "character/render/RigImage.h"
#include "character/render/RigRaster.h"
#include "character/rig/ModelCore.h"

// Draws a model instance into a raster target: drawables in render order,
// each with its opacity, multiply and screen colours, blend mode and masks.
//
// Constant flags of a drawable (this framework's own bits):
//   1  additive blending      2  multiplicative blending
//   4  double-sided (every triangle is drawn either way round)
//   8  inverted mask: drawn where its masks are not
namespace kw::render {

enum RigConstantFlag : std::uint8_t {
  kRigBlendAdditive = 1,
  kRigBlendMultiplicative = 2,
  kRigDoubleSided = 4,
  kRigInvertedMask = 8,
};

// The dynamic-flag bits the renderer and the mesh passes use.
enum RigDynamicFlag : std::uint8_t {
  kRigVisible = 0x01,
  kRigOpacityChanged = 0x04,
  kRigVertexPositionsChanged = 0x20,
};

class RigRenderer {
 public:
  void bindTexture(std::size_t index, const RigTexture* texture);
  // Column-major 4 × 4 projection from model units to clip space.
  void setProjection(const float matrix[16]);
  void draw(kwmModel* model, RasterTarget& target);

 private:
  void transform(kwmModel* model, int drawable, int width, int height);
  void prepareMask(kwmModel* model, int drawable, int width, int height);

  std::vector<const RigTexture*> textures_;
  float matrix_[16] = {};
  RasterMask mask_;  // one mask buffer, redrawn when the mask set changes
  std::vector<std::int32_t> maskKey_;
  std::vector<std::int32_t> wantedMask_;  // kept between frames so a frame allocates nothing
  std::vector<RasterVertex> vertices_;
  std::vector<int> order_;
};

}  // namespace kw::render
