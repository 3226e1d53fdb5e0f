#include "character/render/RigImage.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "character/render/RigResources.h"

namespace kw::render {

namespace {

[[noreturn]] void invalidTexture() { throw RigLoadError("Invalid model texture"); }

// Four channels a pixel with alpha last: the colour channels scaled by it,
// rounding to nearest. A character's atlas is mostly clear or opaque
// texels, which come out as all zeros and as they were: only the others are
// multiplied.
void premultiply(std::uint8_t* pixels, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; i += 4) {
    const unsigned a = pixels[i + 3];
    if (a == 255) continue;
    if (a == 0) {
      std::memset(pixels + i, 0, 3);
      continue;
    }
    for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * a + 127) / 255);
  }
}

// One PNG being decoded: its header read and checked against the caps when
// made, its pixels decoded into `format`'s four-byte layout and
// premultiplied by `finish`.
class PngDecode {
 public:
  PngDecode(std::string_view bytes, png_uint_32 format) {
    std::memset(&image_, 0, sizeof image_);
    image_.version = PNG_IMAGE_VERSION;
    try {
      if (png_image_begin_read_from_memory(&image_, bytes.data(), bytes.size()) == 0) invalidTexture();
      if (image_.width == 0 || image_.height == 0 || image_.width > kMaxTextureSide ||
          image_.height > kMaxTextureSide || std::size_t{image_.width} * image_.height > kMaxTexturePixels) {
        invalidTexture();
      }
    } catch (...) {
      png_image_free(&image_);
      throw;
    }
    image_.format = format;
  }
  ~PngDecode() { png_image_free(&image_); }
  PngDecode(const PngDecode&) = delete;
  PngDecode& operator=(const PngDecode&) = delete;

  int width() const { return static_cast<int>(image_.width); }
  int height() const { return static_cast<int>(image_.height); }
  std::size_t pixels() const { return std::size_t{image_.width} * image_.height; }

  void finish(std::uint8_t* out) {
    if (png_image_finish_read(&image_, nullptr, out, 0, nullptr) == 0) invalidTexture();
    premultiply(out, pixels() * 4);
  }

 private:
  png_image image_;
};

}  // namespace

RigImage decodePng(std::string_view bytes) {
  PngDecode png(bytes, PNG_FORMAT_RGBA);
  RigImage out;
  out.width = png.width();
  out.height = png.height();
  out.rgba.resize(png.pixels() * 4);
  png.finish(out.rgba.data());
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
  RigTexture t;
  Level base{image.width, image.height, {}};
  base.texels.resize(std::size_t(image.width) * std::size_t(image.height));
  for (std::size_t i = 0; i < base.texels.size(); ++i) {
    const std::uint8_t* p = image.rgba.data() + 4 * i;
    base.texels[i] =
        std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[3]} << 24;
  }
  t.levels.push_back(std::move(base));
  t.buildMipChain();
  return t;
}

RigTexture RigTexture::fromPng(std::string_view bytes) {
  // Decoded as blue, green, red, alpha bytes, which on this byte order are
  // the texels' words already.
  static_assert(std::endian::native == std::endian::little);
  PngDecode png(bytes, PNG_FORMAT_BGRA);
  RigTexture t;
  Level base{png.width(), png.height(), {}};
  base.texels.resize(png.pixels());
  png.finish(reinterpret_cast<std::uint8_t*>(base.texels.data()));
  t.levels.push_back(std::move(base));
  t.buildMipChain();
  return t;
}

namespace {

// The rounded mean of four texels, each channel on its own: two channels
// at a time in 16-bit lanes, where four bytes and the rounding never carry
// into the next lane.
inline std::uint32_t average(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  constexpr std::uint32_t lanes = 0x00FF00FF;
  constexpr std::uint32_t half = 0x00020002;
  const std::uint32_t even = ((a & lanes) + (b & lanes) + (c & lanes) + (d & lanes) + half) >> 2 & lanes;
  const std::uint32_t odd =
      ((a >> 8 & lanes) + (b >> 8 & lanes) + (c >> 8 & lanes) + (d >> 8 & lanes) + half) >> 2 & lanes;
  return even | odd << 8;
}

}  // namespace

void RigTexture::buildMipChain() {
  while (levels.back().width > 1 || levels.back().height > 1) {
    const Level& above = levels.back();
    Level next{std::max(1, above.width / 2), std::max(1, above.height / 2), {}};
    next.texels.resize(std::size_t(next.width) * std::size_t(next.height));
    for (int y = 0; y < next.height; ++y) {
      const int y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
      const std::uint32_t* row0 = above.texels.data() + std::size_t(y0) * above.width;
      const std::uint32_t* row1 = above.texels.data() + std::size_t(y1) * above.width;
      std::uint32_t* out = next.texels.data() + std::size_t(y) * next.width;
      // Texels whose two columns both lie inside the level above; only a
      // level one texel wide repeats its column.
      const int inside = above.width >= 2 ? next.width : 0;
      for (int x = 0; x < inside; ++x) out[x] = average(row0[2 * x], row0[2 * x + 1], row1[2 * x], row1[2 * x + 1]);
      for (int x = inside; x < next.width; ++x) {
        const int x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
        out[x] = average(row0[x0], row0[x1], row1[x0], row1[x1]);
      }
    }
    // `above` refers into the vector: it is not used after this point.
    levels.push_back(std::move(next));
  }
}

}  // namespace kw::render
