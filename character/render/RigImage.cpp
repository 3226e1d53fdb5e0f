#include "character/render/RigImage.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "character/render/RigResources.h"

namespace kw::render {

namespace {

[[noreturn]] void invalidTexture() { throw RigLoadError("Invalid model texture"); }

struct ImageGuard {
  png_image* image;
  ~ImageGuard() { png_image_free(image); }
};

}  // namespace

RigImage decodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ImageGuard guard{&image};
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) invalidTexture();
  if (image.width == 0 || image.height == 0 || image.width > kMaxTextureSide || image.height > kMaxTextureSide ||
      std::size_t{image.width} * image.height > kMaxTexturePixels) {
    invalidTexture();
  }
  image.format = PNG_FORMAT_RGBA;
  RigImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(std::size_t{image.width} * image.height * 4);
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) invalidTexture();
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    const unsigned a = out.rgba[i + 3];
    for (int c = 0; c < 3; ++c) out.rgba[i + c] = static_cast<std::uint8_t>((out.rgba[i + c] * a + 127) / 255);
  }
  return out;
}

std::string encodePng(const std::uint8_t* rgba, int width, int height, bool premultiplied) {
  if (rgba == nullptr || width <= 0 || height <= 0) return {};
  std::vector<std::uint8_t> straight(rgba, rgba + std::size_t(width) * std::size_t(height) * 4);
  if (premultiplied) {
    for (std::size_t i = 0; i < straight.size(); i += 4) {
      const unsigned a = straight[i + 3];
      for (int c = 0; c < 3; ++c) {
        straight[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
      }
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr) == 0) return {};
  std::string out(size, '\0');
  if (png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr) == 0) return {};
  out.resize(size);
  return out;
}

RigTexture RigTexture::fromImage(const RigImage& image) {
  struct Plain {
    int width, height;
    std::vector<std::uint32_t> texels;
  };
  std::vector<Plain> plain;
  Plain base{image.width, image.height, {}};
  base.texels.resize(std::size_t(image.width) * std::size_t(image.height));
  for (std::size_t i = 0; i < base.texels.size(); ++i) {
    const std::uint8_t* p = image.rgba.data() + 4 * i;
    base.texels[i] =
        std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[3]} << 24;
  }
  plain.push_back(std::move(base));
  while (plain.back().width > 1 || plain.back().height > 1) {
    const Plain& above = plain.back();
    Plain next{std::max(1, above.width / 2), std::max(1, above.height / 2), {}};
    next.texels.resize(std::size_t(next.width) * std::size_t(next.height));
    for (int y = 0; y < next.height; ++y) {
      const int y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
      for (int x = 0; x < next.width; ++x) {
        const int x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
        const std::uint32_t q[4] = {
            above.texels[std::size_t(y0) * above.width + x0], above.texels[std::size_t(y0) * above.width + x1],
            above.texels[std::size_t(y1) * above.width + x0], above.texels[std::size_t(y1) * above.width + x1]};
        std::uint32_t out = 0;
        for (int c = 0; c < 32; c += 8) {
          std::uint32_t sum = 2;
          for (std::uint32_t texel : q) sum += (texel >> c) & 0xFF;
          out |= (sum / 4) << c;
        }
        next.texels[std::size_t(y) * next.width + x] = out;
      }
    }
    // `above` refers into the vector: it is not used after this point.
    plain.push_back(std::move(next));
  }
  RigTexture t;
  for (Plain& p : plain) t.levels.push_back({p.width, p.height, std::move(p.texels)});
  return t;
}

}  // namespace kw::render
