#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kw::platform {

// A rectangle in root-window coordinates: origin at the top left of the
// screen, y growing downward.
struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// One window of the desktop as the window list describes it.
struct WindowEntry {
  // The owner's process id, when the window names one.
  std::optional<std::int32_t> ownerPID;
  // 0 for normal and dialog windows; docks, desktops, notifications and
  // override-redirect windows sit on other layers.
  std::int64_t layer = 0;
  // The window's opacity, when it sets one.
  std::optional<double> alpha;
  ScreenRect bounds;
  bool operator==(const WindowEntry&) const = default;
};

struct DisplayEntry {
  std::uint32_t id = 0;
  ScreenRect bounds;
  bool operator==(const DisplayEntry&) const = default;
};

// The windows and displays of the desktop. Each call asks afresh; a failed
// query answers empty (or absent). Main thread only.
class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // The mapped, visible windows, front to back.
  virtual std::vector<WindowEntry> windows() = 0;
  // The owner of the active window.
  virtual std::optional<std::int32_t> frontmostPID() = 0;
  virtual std::vector<DisplayEntry> displays() = 0;
};

}  // namespace kw::platform
