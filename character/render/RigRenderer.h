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
  // Draws every drawable into a cleared target; the caller resolves.
  void draw(kwmModel* model, RasterTarget& target);
  // Draws the frame and resolves it. With damage tracking on and `target`
  // still holding the frame this renderer drew last, only the rectangles
  // covered by drawables that changed (their vertices, texture coordinates,
  // opacity, colours, texture, draw order or masks; their old and new
  // bounds) are cleared, redrawn and resolved: at rest most drawables stay
  // where they were. The result is the same, byte for byte, as a whole
  // redraw. Otherwise the target is cleared and drawn whole.
  void render(kwmModel* model, RasterTarget& target);
  void setDamageTracking(bool on) { damageTracking_ = on; }
  // The rectangles the last render redrew; the whole target after a full
  // redraw, none when nothing changed.
  const std::vector<PixelRect>& damage() const { return damage_; }

 private:
  // What decides the pixels of one drawable in one frame.
  struct DrawableState {
    bool drawn = false;  // visible, with some opacity and a texture
    int position = -1;   // in the render order
    float opacity = 0;
    float multiply[3] = {};
    float screen[3] = {};
    RasterColourKey colour;  // opacity and colours as they are drawn
    const RigTexture* texture = nullptr;
    std::size_t first = 0, count = 0;  // its vertices, in the frame's vertex store
    PixelRect bounds;                  // the pixels it may touch
  };
  struct Frame {
    std::vector<DrawableState> drawables;
    std::vector<RasterVertex> vertices;  // in target pixels, every drawable's
    std::vector<RasterVertexKey> keys;   // of those vertices, for finding what changed
  };

  void collect(kwmModel* model, int width, int height, Frame& frame);
  void findDamage(kwmModel* model, const PixelRect& whole);
  void drawAll(kwmModel* model, RasterTarget& target, const PixelRect* clip, const PixelRect* maskClip);
  void prepareMask(kwmModel* model, int drawable, int width, int height, const PixelRect* clip);
  const RigTexture* textureOf(kwmModel* model, int drawable) const;

  std::vector<const RigTexture*> textures_;
  float matrix_[16] = {};
  RasterMask mask_;  // one mask buffer, redrawn when the mask set changes
  std::vector<std::int32_t> maskKey_;
  std::vector<std::int32_t> wantedMask_;  // kept between frames so a frame allocates nothing
  std::vector<int> order_;
  Frame frame_, previous_;
  std::vector<bool> moved_;  // by drawable: its vertices differ from the previous frame's
  std::vector<PixelRect> damage_;
  bool damageTracking_ = false;
  const RasterTarget* last_ = nullptr;  // the target the previous render drew, and its clear count after
  std::uint64_t lastClears_ = 0;
};

}  // namespace kw::render
