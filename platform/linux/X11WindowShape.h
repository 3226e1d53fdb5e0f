#pragma once

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace kw::platform {

// The bounding shape of a window of the toolkit's connection: the pixels the
// window shows at all. A window without a compositing manager shows its
// transparent pixels as black; its shape leaves them out. Each call does
// nothing without a connection or a window.
struct X11ShapeRectangle {
  std::int16_t x = 0, y = 0;
  std::uint16_t width = 0, height = 0;
};

// The window shows only what the rectangles cover (none: nothing at all).
// They may overlap.
void setBoundingShape(xcb_connection_t* connection, std::uint32_t window,
                      const std::vector<X11ShapeRectangle>& rectangles);
// The window shows all of itself again.
void clearBoundingShape(xcb_connection_t* connection, std::uint32_t window);

}  // namespace kw::platform
