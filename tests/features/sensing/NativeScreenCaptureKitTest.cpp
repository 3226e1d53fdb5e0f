#include "features/sensing/NativeScreenCaptureKit.h"

#include <gtest/gtest.h>

#include "support/base/Base64.h"
#include "support/base/NativeError.h"

namespace {

NativeImage solid(std::int64_t width, std::int64_t height, std::uint8_t grey = 90) {
  NativeImage image{width, height, false, {}};
  image.bytes.assign(static_cast<std::size_t>(width * height * 4), grey);
  return image;
}

std::string codeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const kw::NativeError& e) {
    EXPECT_EQ(e.message(), "device-unavailable");
    return e.code().value_or("");
  }
  return "no failure";
}

TEST(NativeScreenCaptureKit, SmallDisplayIsCapturedWhole) {
  const NativeImage image = solid(1000, 750);
  const kw::JSONValue frame =
      NativeScreenCaptureKit::encode(image.view(), {0, 0, 1000, 750}, {10, 20}, 77, true);
  EXPECT_TRUE(frame["captureRegion"]->isNull());
  EXPECT_EQ(*frame["screenRect"], *frame["displayBounds"]);
  EXPECT_EQ(frame.text("captureMethod", ""), "native-linux-x11-shm");
  EXPECT_EQ(frame.text("displayId", ""), "77");
  EXPECT_TRUE(frame.flag("privacyExcluded", false));
  EXPECT_EQ(frame.dictionary().size(), 15u);
  const std::optional<std::string> png = kw::decodeBase64Strict(frame.text("imageBase64", ""));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

TEST(NativeScreenCaptureKit, SizesOfRegionAndImage) {
  struct Case {
    const char* name;
    std::int64_t width, height;
    kw::platform::ScreenRect bounds;
    double outWidth, outHeight;
    kw::JSONValue screenRect;
    // A window of the display (in points) and where it lies in the PNG.
    kw::platform::ScreenRect window;
    std::optional<NativePixelRect> inImage;
  };
  const Case cases[] = {
      {"full HD: the region around the pointer", 1920, 1080, {0, 0, 1920, 1080}, 1000, 750,
       kw::JSONValue::object({{"x", 460.0}, {"y", 165.0}, {"width", 1000.0}, {"height", 750.0}}),
       {400, 100, 200, 200}, NativePixelRect{0, 0, 140, 135}},
      {"scale 2 keeps its pixels: never enlarged", 2880, 1800, {0, 0, 1440, 900}, 2000, 1500,
       kw::JSONValue::object({{"x", 220.0}, {"y", 75.0}, {"width", 1000.0}, {"height", 750.0}}),
       {300, 100, 100.5, 50}, NativePixelRect{160, 50, 201, 100}},
      {"long side brought to 2,200", 3000, 2250, {0, 0, 1000, 750}, 2200, 1650,
       kw::JSONValue::object({{"x", 0.0}, {"y", 0.0}, {"width", 1000.0}, {"height", 750.0}}),
       {10.1, 10, 100, 100}, NativePixelRect{22, 22, 221, 220}},
      {"a window outside the region is not in the image", 1920, 1080, {0, 0, 1920, 1080}, 1000, 750,
       kw::JSONValue::object({{"x", 460.0}, {"y", 165.0}, {"width", 1000.0}, {"height", 750.0}}),
       {1500, 100, 300, 300}, std::nullopt},
  };
  for (const Case& c : cases) {
    const NativeImage image = solid(c.width, c.height);
    const kw::JSONValue frame = NativeScreenCaptureKit::encode(
        image.view(), c.bounds, {c.bounds.width / 2, c.bounds.height / 2}, 1, false,
        [](const NativeImageView&) { return std::string("png"); });
    EXPECT_EQ(frame.number("width", 0), c.outWidth) << c.name;
    EXPECT_EQ(frame.number("height", 0), c.outHeight) << c.name;
    EXPECT_EQ(frame.number("originalWidth", 0), static_cast<double>(c.width)) << c.name;
    EXPECT_EQ(*frame["screenRect"], c.screenRect) << c.name;
    EXPECT_EQ(NativeScreenCaptureKit::imageRect(frame, c.window), c.inImage) << c.name;
  }
}

TEST(NativeScreenCaptureKit, PNGSizeLimit) {
  const NativeImage image = solid(40, 30);
  const auto encodeWith = [&](std::size_t bytes) {
    return [&image, bytes] {
      NativeScreenCaptureKit::encode(image.view(), {0, 0, 40, 30}, {0, 0}, 1, false,
                                     [bytes](const NativeImageView&) { return std::string(bytes, 'p'); });
    };
  };
  EXPECT_EQ(codeOf(encodeWith(4'194'304)), "no failure");
  EXPECT_EQ(codeOf(encodeWith(4'194'305)), "capture_png_too_large");
  EXPECT_EQ(codeOf(encodeWith(0)), "capture_encode_empty");
}

TEST(NativeScreenCaptureKit, VisualHashComparesNeighbourSums) {
  // Bright on the left four columns, dark from the fifth: in every row only
  // the fourth pair has a darker right pixel.
  NativeImage image{9, 8, false, {}};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 9; ++x) {
      const std::uint8_t v = x < 4 ? 240 : 10;
      image.bytes.insert(image.bytes.end(), {v, v, v, 255});
    }
  }
  EXPECT_EQ(nativeVisualHash(image.view()), "1010101010101010");
  // A brightening ramp, larger than the hash: no pair gets darker.
  NativeImage ramp{90, 80, false, {}};
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 90; ++x) {
      const auto v = static_cast<std::uint8_t>(x * 2);
      ramp.bytes.insert(ramp.bytes.end(), {v, v, v, 255});
    }
  }
  EXPECT_EQ(nativeVisualHash(ramp.view()), "0000000000000000");
  EXPECT_EQ(nativeVisualHash(NativeImageView{}), std::nullopt);
}

TEST(NativeScreenCaptureKit, PNGReadsBlueFirstPixelsInTheirOrder) {
  NativeImage rgb{3, 2, false, {}};
  NativeImage bgr{3, 2, true, {}};
  for (int i = 0; i < 6; ++i) {
    const auto r = static_cast<std::uint8_t>(40 * i), g = static_cast<std::uint8_t>(7 * i);
    const std::uint8_t b = 200;
    rgb.bytes.insert(rgb.bytes.end(), {r, g, b, 255});
    bgr.bytes.insert(bgr.bytes.end(), {b, g, r, 0});
  }
  EXPECT_EQ(nativePNG(rgb.view()), nativePNG(bgr.view()));
}

}  // namespace
