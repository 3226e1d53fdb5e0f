#include <gtest/gtest.h>

#include <algorithm>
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
        EXPECT_EQ(texture.levels[l].texels, expected[l]) << width << "x" << height << " level " << l;
      }
      EXPECT_EQ(texture.levels.back().width, 1);
      EXPECT_EQ(texture.levels.back().height, 1);
    }
  }
  EXPECT_THROW(RigTexture::fromPng("GIF89a"), RigLoadError);
}

}  // namespace
