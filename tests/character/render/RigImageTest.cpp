#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "character/render/RigImage.h"
#include "character/render/RigResources.h"

namespace {

using namespace kw::render;

TEST(RigImage, PNGRoundTripKeepsStraightAlphaAndPremultipliesOnDecode) {
  // Two pixels: opaque orange, and white at alpha 51.
  const std::uint8_t straight[] = {255, 128, 0, 255, 255, 255, 255, 51};
  const std::string png = encodePng(straight, 2, 1, false);
  ASSERT_FALSE(png.empty());
  const RigImage image = decodePng(png);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{255, 128, 0, 255, 51, 51, 51, 51}));
  // Writing premultiplied pixels divides the alpha back out.
  const std::string again = encodePng(image.rgba.data(), 2, 1, true);
  EXPECT_EQ(decodePng(again).rgba, image.rgba);
  EXPECT_EQ(again, png);
}

TEST(RigImage, RefusesWhatIsNotAnAcceptablePNG) {
  const auto message = [](const std::string& bytes) {
    try {
      decodePng(bytes);
    } catch (const RigLoadError& e) {
      return std::string(e.what());
    }
    return std::string("decoded");
  };
  EXPECT_EQ(message(""), "Invalid model texture");
  EXPECT_EQ(message("GIF89a"), "Invalid model texture");
  std::string truncated = encodePng(std::vector<std::uint8_t>(64 * 4, 200).data(), 8, 8, false);
  truncated.resize(truncated.size() / 2);
  EXPECT_EQ(message(truncated), "Invalid model texture");
  // A header that announces 9000 × 9000 pixels is refused before decoding.
  std::string huge = encodePng(std::vector<std::uint8_t>(4, 0).data(), 1, 1, false);
  const unsigned char side[4] = {0, 0, 0x23, 0x28};
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  EXPECT_EQ(message(huge), "Invalid model texture");
}

// Writes `height` copies of `row` as a one-bit grey PNG into `out`; false
// when libpng fails. Nothing here has a destructor for libpng's error jump
// to skip.
bool writeGreyRows(std::string* out, png_uint_32 width, png_uint_32 height, const png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(
      png, out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A valid PNG of one colour, made a row at a time: many megapixels in a few
// kilobytes, without ever holding the pixels.
std::string plainPng(png_uint_32 width, png_uint_32 height) {
  const std::vector<png_byte> row((width + 7) / 8, 0xFF);
  std::string out;
  if (!writeGreyRows(&out, width, height, row.data())) out.clear();
  return out;
}

// The caps hold for well-formed files: a texture wider or taller than
// 8192, or of more than 4096 × 4096 pixels, is refused however small its
// file, by the image decoder and by the model's texture load alike.
TEST(RigImage, TexturesBeyondTheSizeCapsAreRefused) {
  struct Case {
    png_uint_32 width, height;
    bool accepted;
  };
  const Case cases[] = {
      {8193, 1, false},
      {1, 8193, false},
      {4097, 4096, false},
      {8192, 2049, false},
      // The longest side and the most pixels at once.
      {8192, 2048, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string png = plainPng(c.width, c.height);
    ASSERT_FALSE(png.empty());
    ASSERT_LT(png.size(), std::size_t{64} << 10);
    if (c.accepted) {
      const RigImage image = decodePng(png);
      EXPECT_EQ(image.width, static_cast<int>(c.width));
      EXPECT_EQ(image.height, static_cast<int>(c.height));
      EXPECT_EQ(image.rgba.size(), std::size_t{c.width} * c.height * 4);
      continue;
    }
    for (const auto& load : {+[](const std::string& b) { decodePng(b); },
                             +[](const std::string& b) { RigTexture::fromPng(b); }}) {
      try {
        load(png);
        ADD_FAILURE() << "decoded";
      } catch (const RigLoadError& e) {
        EXPECT_STREQ(e.what(), "Invalid model texture");
      }
    }
  }
}

// Straight colour read from a PNG as libpng gives it, without our decoder.
std::vector<int> straightPixels(const std::string& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return {};
  return std::vector<int>(bytes.begin(), bytes.end());
}

// Both conversions round to nearest, halves up: premultiplying a colour
// channel c under alpha a gives round(c × a / 255), dividing it out gives
// round(c × 255 / a), at most 255, and colour under alpha 0 is 0.
TEST(RigImage, AlphaConversionsRoundToNearest) {
  struct Case {
    std::vector<int> from, to;
  };
  // Straight pixels as a PNG holds them, premultiplied on decoding.
  const Case decoded[] = {
      {{1, 2, 3, 254}, {1, 2, 3, 254}},        // 0.996, 1.992, 2.988
      {{1, 1, 1, 127}, {0, 0, 0, 127}},        // 0.498
      {{1, 1, 1, 128}, {1, 1, 1, 128}},        // 0.502
      {{255, 128, 1, 128}, {128, 64, 1, 128}},  // 128, 64.25, 0.502
      {{200, 100, 50, 127}, {100, 50, 25, 127}},  // 99.6, 49.8, 24.9
      {{255, 255, 255, 1}, {1, 1, 1, 1}},
      {{128, 1, 254, 0}, {0, 0, 0, 0}},
      {{9, 99, 255, 255}, {9, 99, 255, 255}},
  };
  for (const Case& c : decoded) {
    std::vector<std::uint8_t> straight(c.from.begin(), c.from.end());
    const std::string png = encodePng(straight.data(), 1, 1, false);
    const RigImage image = decodePng(png);
    EXPECT_EQ(std::vector<int>(image.rgba.begin(), image.rgba.end()), c.to) << ::testing::PrintToString(c.from);
    // The texture of the same file holds the same colour, blue first.
    const std::uint32_t texel = RigTexture::fromPng(png).levels.at(0).texels.at(0);
    EXPECT_EQ(texel, std::uint32_t(c.to[2]) | std::uint32_t(c.to[1]) << 8 | std::uint32_t(c.to[0]) << 16 |
                         std::uint32_t(c.to[3]) << 24)
        << ::testing::PrintToString(c.from);
  }
  // Premultiplied pixels, as a frame holds them, written out straight.
  const Case written[] = {
      {{1, 2, 3, 254}, {1, 2, 3, 254}},         // 1.004, 2.008, 3.012
      {{1, 2, 3, 4}, {64, 128, 191, 4}},        // 63.75, 127.5, 191.25
      {{100, 50, 1, 200}, {128, 64, 1, 200}},   // 127.5, 63.75, 1.275
      {{1, 1, 1, 3}, {85, 85, 85, 3}},          // 85
      {{2, 1, 0, 5}, {102, 51, 0, 5}},          // 102, 51
      {{127, 64, 1, 254}, {128, 64, 1, 254}},   // 127.5, 64.25, 1.004
      {{200, 0, 0, 100}, {255, 0, 0, 100}},     // beyond its alpha: at most 255
      {{5, 5, 5, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : written) {
    std::vector<std::uint8_t> premultiplied(c.from.begin(), c.from.end());
    EXPECT_EQ(straightPixels(encodePng(premultiplied.data(), 1, 1, true)), c.to) << ::testing::PrintToString(c.from);
  }
}

// The chain as the format states it, channel by channel: each texel the
// rounded mean of its 2 × 2 texels above, edge texels repeating.
std::vector<std::vector<std::uint32_t>> referenceChain(const RigImage& image) {
  std::vector<std::vector<std::uint32_t>> levels(1);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    const std::uint8_t* p = &image.rgba[i];
    levels[0].push_back(std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]} << 16 |
                        std::uint32_t{p[3]} << 24);
  }
  int w = image.width, h = image.height;
  while (w > 1 || h > 1) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    const std::vector<std::uint32_t>& above = levels.back();
    std::vector<std::uint32_t> next;
    for (int y = 0; y < nh; ++y) {
      for (int x = 0; x < nw; ++x) {
        std::uint32_t out = 0;
        for (int c = 0; c < 32; c += 8) {
          unsigned sum = 2;
          for (const int dy : {0, 1}) {
            for (const int dx : {0, 1}) {
              const int sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
              sum += (above[static_cast<std::size_t>(sy) * w + sx] >> c) & 0xFF;
            }
          }
          out |= (sum / 4) << c;
        }
        next.push_back(out);
      }
    }
    levels.push_back(std::move(next));
    w = nw;
    h = nh;
  }
  return levels;
}

TEST(RigImage, TexturesFromFilesAndImagesHoldTheSameChain) {
  // Odd sides, single rows and columns, and every alpha from clear to
  // opaque with full-range colours, so that a lane carrying into its
  // neighbour or a channel out of place shows.
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {7, 1}, {5, 3}, {2, 2}, {33, 18}};
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  for (const auto& [width, height] : sizes) {
    std::vector<std::uint8_t> straight(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < straight.size(); ++i) {
      const std::uint8_t v = next();
      straight[i] = i % 8 < 4 ? static_cast<std::uint8_t>(v | 0xF0) : v;
    }
    const std::string png = encodePng(straight.data(), width, height, false);
    const auto expected = referenceChain(decodePng(png));
    for (const RigTexture& texture : {RigTexture::fromPng(png), RigTexture::fromImage(decodePng(png))}) {
      ASSERT_EQ(texture.levels.size(), expected.size()) << width << "x" << height;
      for (std::size_t l = 0; l < expected.size(); ++l) {
        EXPECT_EQ(std::vector<std::uint32_t>(texture.levels[l].texels.begin(), texture.levels[l].texels.end()), expected[l]) << width << "x" << height << " level " << l;
      }
      EXPECT_EQ(texture.levels.back().width, 1);
      EXPECT_EQ(texture.levels.back().height, 1);
    }
  }
  EXPECT_THROW(RigTexture::fromPng("GIF89a"), RigLoadError);
}

}  // namespace
