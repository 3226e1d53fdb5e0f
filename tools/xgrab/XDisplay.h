#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace kw {

// A connection to an X display, for looking at windows from outside the
// program that shows them: their properties, their geometry, their pixels.
// Used by kelwick-xgrab and the window tests.
class XDisplay {
 public:
  // Pixels of a window or of the screen: 8-bit RGBA, rows top first. For a
  // window with an alpha channel the colours are as the window holds them
  // (premultiplied); for one without, alpha is 255.
  struct Image {
    int width = 0, height = 0;
    bool alpha = false;  // the drawable had an alpha channel
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  };
  struct Geometry {
    int x = 0, y = 0;  // on the root window
    int width = 0, height = 0;
  };

  // Connects to `name` (the environment's DISPLAY when empty); throws
  // std::runtime_error when it cannot.
  explicit XDisplay(const std::string& name = "");
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  std::uint32_t root() const { return root_; }
  // The bit depth of the window's visual (32 with an alpha channel).
  int depth(std::uint32_t window);
  Geometry geometry(std::uint32_t window);
  // The atom names of a property holding atoms (_NET_WM_STATE and the
  // like); empty when it is not set.
  std::vector<std::string> atomProperty(std::uint32_t window, const std::string& property);
  // The 32-bit values of a property (_MOTIF_WM_HINTS, _NET_FRAME_EXTENTS).
  std::vector<std::uint32_t> cardinalProperty(std::uint32_t window, const std::string& property);
  // The window's pixels, or the screen's for the root window.
  Image grab(std::uint32_t window);

  // Waits, on the display's events, until `property` is set on `window`;
  // false when `timeoutMs` passes first.
  bool waitForProperty(std::uint32_t window, const std::string& property, int timeoutMs);
  // Waits until `window` is mapped and viewable.
  bool waitUntilViewable(std::uint32_t window, int timeoutMs);
  // Waits until `ready` holds, asking it again at each change of a property
  // of the root window or of a window mapped, moved or ended on it: the
  // window manager's changes to its lists and frames.
  bool waitOnDesktop(const std::function<bool()>& ready, int timeoutMs);

 private:
  std::uint32_t atom(const std::string& name);
  bool viewable(std::uint32_t window);
  // Waits for `ready` with `mask` selected on `window`, reading events.
  bool waitFor(std::uint32_t window, std::uint32_t mask, const std::function<bool()>& ready, int timeoutMs);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
};

}  // namespace kw
