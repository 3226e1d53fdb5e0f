#include <gtest/gtest.h>

#include <string>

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

}  // namespace
