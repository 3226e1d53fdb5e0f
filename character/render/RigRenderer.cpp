#include "character/render/RigRenderer.h"

namespace kw::render {

void RigRenderer::bindTexture(std::size_t index, const RigTexture* texture) {
  if (textures_.size() <= index) textures_.resize(index + 1, nullptr);
  textures_[index] = texture;
}

void RigRenderer::setProjection(const float matrix[16]) {
  for (int i = 0; i < 16; ++i) matrix_[i] = matrix[i];
}

void RigRenderer::transform(kwmModel* model, int drawable, int width, int height) {
  const int count = kwmGetDrawableVertexCounts(model)[drawable];
  const float* positions = kwmGetDrawableVertexPositions(model)[drawable];
  const float* uvs = kwmGetDrawableVertexUvs(model)[drawable];
  vertices_.resize(static_cast<std::size_t>(count));
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  for (int i = 0; i < count; ++i) {
    const float x = positions[2 * i], y = positions[2 * i + 1];
    const float clipX = matrix_[0] * x + matrix_[4] * y + matrix_[12];
    const float clipY = matrix_[1] * x + matrix_[5] * y + matrix_[13];
    vertices_[static_cast<std::size_t>(i)] = {(clipX + 1) * 0.5f * w, (1 - clipY) * 0.5f * h, uvs[2 * i],
                                              uvs[2 * i + 1]};
  }
}

void RigRenderer::prepareMask(kwmModel* model, int drawable, int width, int height) {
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
    const std::int32_t t = kwmGetDrawableTextureIndices(model)[m];
    if (t < 0 || static_cast<std::size_t>(t) >= textures_.size() || textures_[static_cast<std::size_t>(t)] == nullptr) {
      continue;
    }
    transform(model, m, width, height);
    rasterMask(mask_, vertices_.data(), static_cast<int>(vertices_.size()), kwmGetDrawableIndices(model)[m],
               kwmGetDrawableIndexCounts(model)[m], textures_[static_cast<std::size_t>(t)]);
  }
}

void RigRenderer::draw(kwmModel* model, RasterTarget& target) {
  const int count = kwmGetDrawableCount(model);
  const std::int32_t* renderOrders = kwmGetDrawableRenderOrders(model);
  order_.assign(static_cast<std::size_t>(count), -1);
  for (int d = 0; d < count; ++d) {
    if (renderOrders[d] >= 0 && renderOrders[d] < count) order_[static_cast<std::size_t>(renderOrders[d])] = d;
  }
  // The mask buffer's content belongs to the previous frame's vertices.
  maskKey_.clear();
  if (!mask_.drawn.empty()) mask_.clear();

  const std::uint8_t* constantFlags = kwmGetDrawableConstantFlags(model);
  const std::uint8_t* dynamicFlags = kwmGetDrawableDynamicFlags(model);
  const float* opacities = kwmGetDrawableOpacities(model);
  const float* multiply = kwmGetDrawableMultiplyColors(model);
  const float* screen = kwmGetDrawableScreenColors(model);
  const std::int32_t* textureIndices = kwmGetDrawableTextureIndices(model);
  for (int d : order_) {
    if (d < 0 || (dynamicFlags[d] & kRigVisible) == 0 || !(opacities[d] > 0)) continue;
    const std::int32_t t = textureIndices[d];
    if (t < 0 || static_cast<std::size_t>(t) >= textures_.size() || textures_[static_cast<std::size_t>(t)] == nullptr) {
      continue;
    }
    RasterPaint paint;
    paint.texture = textures_[static_cast<std::size_t>(t)];
    paint.opacity = opacities[d];
    for (int ch = 0; ch < 3; ++ch) {
      paint.multiply[ch] = multiply[4 * d + ch];
      paint.screen[ch] = screen[4 * d + ch];
    }
    const std::uint8_t flags = constantFlags[d];
    paint.blend = (flags & kRigBlendAdditive) != 0         ? BlendMode::additive
                  : (flags & kRigBlendMultiplicative) != 0 ? BlendMode::multiplicative
                                                           : BlendMode::normal;
    if (kwmGetDrawableMaskCounts(model)[d] > 0) {
      prepareMask(model, d, target.width, target.height);
      if (!maskKey_.empty()) {
        paint.mask = &mask_;
        paint.invertMask = (flags & kRigInvertedMask) != 0;
      }
    }
    transform(model, d, target.width, target.height);
    rasterTriangles(target, vertices_.data(), static_cast<int>(vertices_.size()), kwmGetDrawableIndices(model)[d],
                    kwmGetDrawableIndexCounts(model)[d], paint);
  }
}

}  // namespace kw::render
