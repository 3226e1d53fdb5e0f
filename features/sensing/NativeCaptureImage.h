#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Four bytes per pixel, opaque, rows top to bottom: as a screen grab gives
// them (blue first) or as images are usually kept (red first). Brightness
// and the visual hash add the three colours and do not care about their
// order; only the PNG writer does.
struct NativeImageView {
  const std::uint8_t* data = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t stride = 0;  // bytes from one row to the next
  bool blueFirst = false;

  const std::uint8_t* pixel(std::int64_t x, std::int64_t y) const {
    return data + y * stride + x * 4;
  }
  // (R + G + B) ÷ 3 of a pixel.
  double luma(std::int64_t x, std::int64_t y) const {
    const std::uint8_t* p = pixel(x, y);
    return (static_cast<double>(p[0]) + p[1] + p[2]) / 3.0;
  }
  // The part of the image inside (x, y, width, height); the caller keeps
  // it within the image.
  NativeImageView cropped(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const {
    return {pixel(x, y), w, h, stride, blueFirst};
  }
};

// An image that owns its pixels, in the layout of NativeImageView.
struct NativeImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool blueFirst = false;
  std::vector<std::uint8_t> bytes;

  NativeImageView view() const { return {bytes.data(), width, height, width * 4, blueFirst}; }
};

// The image reduced to width × height by averaging the source area under
// each target pixel (the high-quality way to shrink; it never enlarges
// well, and nothing here asks it to).
NativeImage nativeScaled(const NativeImageView& source, std::int64_t width, std::int64_t height);

// The 64-bit difference hash of an image: the image averaged down to 9 × 8;
// for each row and each of its 8 neighbouring pairs from the left, a bit
// that is set when the right pixel's R + G + B is below the left one's; the
// first comparison in the highest bit; 16 lower-case hexadecimal digits.
// Nothing for an empty image.
std::optional<std::string> nativeVisualHash(const NativeImageView& image);

// The image as one PNG (8-bit RGB, no interlacing), the same bytes for the
// same pixels. Throws kw::NativeError("device-unavailable",
// "capture_encode_finalize_failed") when libpng fails.
std::string nativePNG(const NativeImageView& image);
