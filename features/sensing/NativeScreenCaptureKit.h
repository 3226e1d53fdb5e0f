#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "features/sensing/NativeCaptureImage.h"
#include "features/sensing/NativeCursorCrop.h"
#include "platform/WindowSource.h"
#include "support/json/JSONValue.h"

// Turns one captured screen into the frame description the capture probe
// hands on: the region around the pointer, scaled so that its long side is
// at most 2,200 pixels, as a PNG of at most 4 MiB, with the visual hashes of
// the region and of the whole display.
struct NativeScreenCaptureKit {
  static constexpr std::size_t maximumPNGBytes = 4'194'304;
  static constexpr double maximumLongSide = 2200;
  static constexpr const char* captureMethod = "native-linux-x11-shm";

  // Writes the scaled region as PNG; nativePNG unless a test puts its own.
  using PNGWriter = std::function<std::string(const NativeImageView&)>;

  // Throws kw::NativeError("device-unavailable", code) with the code of
  // the step that failed ("capture_hash_failed", "capture_png_too_large", ...).
  static kw::JSONValue encode(const NativeImageView& image, const kw::platform::ScreenRect& bounds,
                              const NativePoint& cursor, std::uint32_t displayID, bool privacyExcluded,
                              const PNGWriter& writePNG = {});

  // Where a rectangle of the display (in its points) lies in the PNG of a
  // frame description, in the PNG's pixels, rounded outwards and clipped
  // to it. Nothing when none of it is in the PNG.
  static std::optional<NativePixelRect> imageRect(const kw::JSONValue& description,
                                                  const kw::platform::ScreenRect& area);
};
