#include "character/render/RigRenderer.h"

#include <algorithm>
#include <cmath>

namespace kw::render {

namespace {

// Rectangles redrawn one by one beyond this are merged: each costs a pass
// over the drawables that reach it.
constexpr std::size_t kMaxDamageRects = 8;

std::int64_t area(const PixelRect& r) {
  return r.empty() ? 0 : static_cast<std::int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

PixelRect joined(PixelRect a, const PixelRect& b) {
  a.include(b);
  return a;
}

// Merges overlapping rectangles until none overlap (each pixel is then
// redrawn once), then the pairs that grow least until few are left.
void mergeRects(std::vector<PixelRect>& rects) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        if (!overlaps(rects[i], rects[j])) continue;
        rects[i].include(rects[j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
        break;
      }
    }
    if (merged || rects.size() <= kMaxDamageRects) continue;
    std::size_t bestI = 0, bestJ = 1;
    std::int64_t best = -1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        const std::int64_t growth = area(joined(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
        if (best < 0 || growth < best) {
          best = growth;
          bestI = i;
          bestJ = j;
        }
      }
    }
    rects[bestI].include(rects[bestJ]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestJ));
    merged = true;
  }
}

// The pixels a mesh may touch: its finite vertices' box, a pixel wider on
// each side than the samples that can fall inside it, within the target.
PixelRect boundsOf(const RasterVertex* v, std::size_t count, int width, int height) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) continue;
    if (!any) {
      x0 = x1 = v[i].x;
      y0 = y1 = v[i].y;
      any = true;
      continue;
    }
    x0 = std::min(x0, v[i].x);
    x1 = std::max(x1, v[i].x);
    y0 = std::min(y0, v[i].y);
    y1 = std::max(y1, v[i].y);
  }
  if (!any) return {};
  const auto low = [](float value, int limit) {
    return static_cast<int>(std::clamp(std::floor(value) - 1.0f, 0.0f, static_cast<float>(limit)));
  };
  const auto high = [](float value, int limit) {
    return static_cast<int>(std::clamp(std::ceil(value) + 2.0f, 0.0f, static_cast<float>(limit)));
  };
  return {low(x0, width), low(y0, height), high(x1, width), high(y1, height)};
}

// Colours are compared as the rasterizer rounds them: the model's
// interpolation leaves a colour of 1 at 0.99999994 in one frame and at 1 in
// the next, which draws the same bytes.
bool samePaint(const auto& a, const auto& b) { return a.texture == b.texture && a.colour == b.colour; }

}  // namespace

void RigRenderer::bindTexture(std::size_t index, const RigTexture* texture) {
  if (textures_.size() <= index) textures_.resize(index + 1, nullptr);
  textures_[index] = texture;
  last_ = nullptr;  // what the target holds was drawn with another texture
}

void RigRenderer::setProjection(const float matrix[16]) {
  for (int i = 0; i < 16; ++i) matrix_[i] = matrix[i];
}

const RigTexture* RigRenderer::textureOf(kwmModel* model, int drawable) const {
  const std::int32_t t = kwmGetDrawableTextureIndices(model)[drawable];
  if (t < 0 || static_cast<std::size_t>(t) >= textures_.size()) return nullptr;
  return textures_[static_cast<std::size_t>(t)];
}

void RigRenderer::collect(kwmModel* model, int width, int height, Frame& frame) {
  const int count = kwmGetDrawableCount(model);
  const std::int32_t* renderOrders = kwmGetDrawableRenderOrders(model);
  order_.assign(static_cast<std::size_t>(count), -1);
  for (int d = 0; d < count; ++d) {
    if (renderOrders[d] >= 0 && renderOrders[d] < count) order_[static_cast<std::size_t>(renderOrders[d])] = d;
  }
  const std::int32_t* vertexCounts = kwmGetDrawableVertexCounts(model);
  std::size_t total = 0;
  for (int d = 0; d < count; ++d) total += static_cast<std::size_t>(std::max(vertexCounts[d], 0));
  frame.vertices.resize(total);
  frame.keys.resize(total);
  frame.drawables.assign(static_cast<std::size_t>(count), DrawableState{});

  const std::uint8_t* dynamicFlags = kwmGetDrawableDynamicFlags(model);
  const float* opacities = kwmGetDrawableOpacities(model);
  const float* multiply = kwmGetDrawableMultiplyColors(model);
  const float* screen = kwmGetDrawableScreenColors(model);
  const float* const* positions = kwmGetDrawableVertexPositions(model);
  const float* const* uvs = kwmGetDrawableVertexUvs(model);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  std::size_t first = 0;
  for (int d = 0; d < count; ++d) {
    DrawableState& s = frame.drawables[static_cast<std::size_t>(d)];
    s.first = first;
    s.count = static_cast<std::size_t>(std::max(vertexCounts[d], 0));
    first += s.count;
    RasterVertex* out = frame.vertices.data() + s.first;
    for (std::size_t i = 0; i < s.count; ++i) {
      const float x = positions[d][2 * i], y = positions[d][2 * i + 1];
      const float clipX = matrix_[0] * x + matrix_[4] * y + matrix_[12];
      const float clipY = matrix_[1] * x + matrix_[5] * y + matrix_[13];
      out[i] = {(clipX + 1) * 0.5f * w, (1 - clipY) * 0.5f * h, uvs[d][2 * i], uvs[d][2 * i + 1]};
      frame.keys[s.first + i] = rasterVertexKey(out[i], width, height);
    }
    s.texture = textureOf(model, d);
    s.opacity = opacities[d];
    for (int ch = 0; ch < 3; ++ch) {
      s.multiply[ch] = multiply[4 * d + ch];
      s.screen[ch] = screen[4 * d + ch];
    }
    s.colour = rasterColourKey(s.opacity, s.multiply, s.screen);
    s.drawn = (dynamicFlags[d] & kRigVisible) != 0 && opacities[d] > 0 && s.texture != nullptr;
    if (s.drawn) s.bounds = boundsOf(out, s.count, width, height);
  }
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (order_[k] >= 0) frame.drawables[static_cast<std::size_t>(order_[k])].position = static_cast<int>(k);
  }
}

void RigRenderer::findDamage(kwmModel* model, const PixelRect& whole) {
  const std::size_t count = frame_.drawables.size();
  moved_.assign(count, false);
  for (std::size_t d = 0; d < count; ++d) {
    const DrawableState& now = frame_.drawables[d];
    const DrawableState& before = previous_.drawables[d];
    // Physics at rest still stirs vertices by far less than the 1/256 pixel
    // the rasterizer snaps them to: only what changes the bytes counts.
    moved_[d] = now.count != before.count ||
                !std::equal(frame_.keys.begin() + static_cast<std::ptrdiff_t>(now.first),
                            frame_.keys.begin() + static_cast<std::ptrdiff_t>(now.first + now.count),
                            previous_.keys.begin() + static_cast<std::ptrdiff_t>(before.first));
  }
  const std::int32_t* maskCounts = kwmGetDrawableMaskCounts(model);
  const std::int32_t* const* masks = kwmGetDrawableMasks(model);
  for (std::size_t d = 0; d < count; ++d) {
    const DrawableState& now = frame_.drawables[d];
    const DrawableState& before = previous_.drawables[d];
    if (!now.drawn && !before.drawn) continue;
    bool changed = now.drawn != before.drawn || moved_[d] || now.position != before.position || !samePaint(now, before);
    for (std::int32_t k = 0; !changed && k < maskCounts[d]; ++k) {
      const std::int32_t m = masks[d][k];
      changed = m >= 0 && static_cast<std::size_t>(m) < count && moved_[static_cast<std::size_t>(m)];
    }
    if (!changed) continue;
    if (before.drawn && !before.bounds.empty()) damage_.push_back(before.bounds);
    if (now.drawn && !now.bounds.empty()) damage_.push_back(now.bounds);
  }
  mergeRects(damage_);
  // Much of the target changing costs less as one pass.
  std::int64_t total = 0;
  for (const PixelRect& r : damage_) total += area(r);
  if (damage_.size() > 1 && total > area(whole) / 2) {
    PixelRect all;
    for (const PixelRect& r : damage_) all.include(r);
    damage_.assign(1, all);
  }
}

void RigRenderer::prepareMask(kwmModel* model, int drawable, int width, int height, const PixelRect* clip) {
  const int count = kwmGetDrawableMaskCounts(model)[drawable];
  const std::int32_t* masks = kwmGetDrawableMasks(model)[drawable];
  std::vector<std::int32_t>& key = wantedMask_;
  key.clear();
  for (int k = 0; k < count; ++k) {
    if (masks[k] >= 0 && masks[k] < kwmGetDrawableCount(model)) key.push_back(masks[k]);
  }
  if (key == maskKey_ && mask_.width == width && mask_.height == height) return;
  maskKey_ = key;
  if (mask_.width != width || mask_.height != height) {
    if (!mask_.resize(width, height)) maskKey_.clear();
  } else {
    mask_.clear();
  }
  for (std::int32_t m : key) {
    const RigTexture* texture = textureOf(model, m);
    if (texture == nullptr) continue;
    const DrawableState& s = frame_.drawables[static_cast<std::size_t>(m)];
    rasterMask(mask_, frame_.vertices.data() + s.first, static_cast<int>(s.count), kwmGetDrawableIndices(model)[m],
               kwmGetDrawableIndexCounts(model)[m], texture, clip);
  }
}

void RigRenderer::drawAll(kwmModel* model, RasterTarget& target, const PixelRect* clip, const PixelRect* maskClip) {
  const std::uint8_t* constantFlags = kwmGetDrawableConstantFlags(model);
  for (int d : order_) {
    if (d < 0) continue;
    const DrawableState& s = frame_.drawables[static_cast<std::size_t>(d)];
    if (!s.drawn || (clip != nullptr && !overlaps(s.bounds, *clip))) continue;
    RasterPaint paint;
    paint.texture = s.texture;
    paint.opacity = s.opacity;
    for (int ch = 0; ch < 3; ++ch) {
      paint.multiply[ch] = s.multiply[ch];
      paint.screen[ch] = s.screen[ch];
    }
    const std::uint8_t flags = constantFlags[d];
    paint.blend = (flags & kRigBlendAdditive) != 0         ? BlendMode::additive
                  : (flags & kRigBlendMultiplicative) != 0 ? BlendMode::multiplicative
                                                           : BlendMode::normal;
    if (kwmGetDrawableMaskCounts(model)[d] > 0) {
      prepareMask(model, d, target.width, target.height, maskClip);
      if (!maskKey_.empty()) {
        paint.mask = &mask_;
        paint.invertMask = (flags & kRigInvertedMask) != 0;
      }
    }
    paint.clip = clip;
    rasterTriangles(target, frame_.vertices.data() + s.first, static_cast<int>(s.count),
                    kwmGetDrawableIndices(model)[d], kwmGetDrawableIndexCounts(model)[d], paint);
  }
}

void RigRenderer::draw(kwmModel* model, RasterTarget& target) {
  collect(model, target.width, target.height, frame_);
  // The mask buffer's content belongs to the previous frame's vertices.
  maskKey_.clear();
  if (!mask_.drawn.empty()) mask_.clear();
  drawAll(model, target, nullptr, nullptr);
  last_ = nullptr;
}

void RigRenderer::render(kwmModel* model, RasterTarget& target) {
  std::swap(frame_, previous_);
  collect(model, target.width, target.height, frame_);
  maskKey_.clear();
  if (!mask_.drawn.empty()) mask_.clear();
  damage_.clear();
  const PixelRect whole{0, 0, target.width, target.height};
  const bool full = !damageTracking_ || last_ != &target || target.clears != lastClears_ ||
                    previous_.drawables.size() != frame_.drawables.size();
  if (full) {
    target.clear();
    drawAll(model, target, nullptr, nullptr);
    target.resolve();
    damage_.push_back(whole);
  } else {
    findDamage(model, whole);
    PixelRect maskClip;
    for (const PixelRect& r : damage_) maskClip.include(r);
    for (const PixelRect& r : damage_) {
      target.clearRect(r);
      drawAll(model, target, &r, &maskClip);
      target.resolveRect(r);
    }
  }
  last_ = &target;
  lastClears_ = target.clears;
}

}  // namespace kw::render
