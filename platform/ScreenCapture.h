#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowSource.h"

namespace kw::platform {

// The display under the pointer, in X pixels (which are the points here).
struct ScreenRequest {
  std::uint32_t displayID = 0;
  ScreenRect bounds;
  double cursorX = 0, cursorY = 0;
  bool operator==(const ScreenRequest&) const = default;
};

// What the windows were while the screen was held still for the grab.
struct WindowSnapshot {
  std::vector<WindowFacts> stack;
  std::optional<std::uint32_t> active;
  bool operator==(const WindowSnapshot&) const = default;
};

// The pixels of one grab: four bytes a pixel, rows top to bottom, in memory
// only this process can reach. Writable, so that what must not be seen is
// painted over before anything else reads them.
class ScreenPixels {
 public:
  virtual ~ScreenPixels() = default;
  virtual std::uint8_t* data() = 0;
  virtual std::int64_t width() const = 0;
  virtual std::int64_t height() const = 0;
  virtual std::int64_t stride() const = 0;
  // Blue in the first byte of a pixel, red in the third.
  virtual bool blueFirst() const = 0;
};

// The failure of a grab, with a "capture_..." code.
struct ScreenCaptureError {
  std::string code;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // The display under the pointer; nothing without one.
  virtual std::optional<ScreenRequest> currentRequest() = 0;
  // Holds the screen still, calls `readWindows` (which must not wait on
  // anything but the display server), takes the display's pixels, and lets
  // the screen go. Throws ScreenCaptureError.
  virtual std::unique_ptr<ScreenPixels> grab(const ScreenRequest& request,
                                             const std::function<void()>& readWindows) = 0;
};

}  // namespace kw::platform
