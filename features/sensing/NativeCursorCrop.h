#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/WindowSource.h"

// A rectangle of whole pixels of a captured image.
struct NativePixelRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const NativePixelRect&) const = default;
};

struct NativePoint {
  double x = 0, y = 0;
  bool operator==(const NativePoint&) const = default;
};

// A reading-sized region around the pointer (1,000 × 750 points), snapped to
// nearby content edges. Samples instead of scanning: every 4th pixel along a
// candidate edge, candidates from 32 pixels out from the pointer, a 23-pixel
// grid for the detail test.
struct NativeCursorCrop {
  using Luma = std::function<double(std::int64_t x, std::int64_t y)>;
  // Nothing when the whole image is to be used.
  static std::optional<NativePixelRect> region(std::int64_t width, std::int64_t height,
                                               const kw::platform::ScreenRect& bounds, const NativePoint& cursor,
                                               const Luma& luma);
};
