#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "character/render/RigAllocator.h"

// PNG files and textures. Textures are premultiplied 8-bit colour with a
// full mip chain, kept in the render targets' byte order (blue first) so
// that drawing never reorders channels; PNG files hold straight alpha.
namespace kw::render {

struct RigImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // premultiplied, rows top to bottom
};

// The largest texture side accepted, and the largest decoded size.
constexpr int kMaxTextureSide = 8192;
constexpr std::size_t kMaxTexturePixels = std::size_t{4096} * 4096;

// Decodes a PNG into premultiplied RGBA; throws RigLoadError("Invalid model
// texture") when it is not a PNG or is larger than the caps.
RigImage decodePng(std::string_view bytes);

// Encodes RGBA rows (top to bottom) as a PNG with straight alpha; a
// premultiplied source is divided out first. Empty on failure.
std::string encodePng(const std::uint8_t* rgba, int width, int height, bool premultiplied);

struct RigTexture {
  struct Level {
    int width = 0, height = 0;
    RigUnclearedVector<std::uint32_t> texels;  // B | G << 8 | R << 16 | A << 24, premultiplied, rows top first
  };
  std::vector<Level> levels;  // level 0 first, down to 1 × 1

  // Builds the chain: each level averages 2 × 2 texels of the one above
  // (edge texels repeat on odd sides), rounding to nearest.
  static RigTexture fromImage(const RigImage& image);
  // The same texture straight from a PNG file, without the intermediate
  // image: what a model load uses. Throws as decodePng does.
  static RigTexture fromPng(std::string_view bytes);

 private:
  void buildMipChain();
};

}  // namespace kw::render
