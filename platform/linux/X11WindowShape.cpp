#include "platform/linux/X11WindowShape.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace kw::platform {

namespace {

bool shapeAvailable(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  return shape != nullptr && shape->present;
}

}  // namespace

void setBoundingShape(xcb_connection_t* connection, std::uint32_t window,
                      const std::vector<X11ShapeRectangle>& rectangles) {
  if (connection == nullptr || window == 0 || !shapeAvailable(connection)) return;
  std::vector<xcb_rectangle_t> list;
  list.reserve(rectangles.size());
  for (const X11ShapeRectangle& r : rectangles) list.push_back({r.x, r.y, r.width, r.height});
  xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                       static_cast<std::uint32_t>(list.size()), list.data());
  xcb_flush(connection);
}

void clearBoundingShape(xcb_connection_t* connection, std::uint32_t window) {
  if (connection == nullptr || window == 0 || !shapeAvailable(connection)) return;
  xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
  xcb_flush(connection);
}

}  // namespace kw::platform
