#include "tools/xgrab/XDisplay.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kw {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* value) {
  return Reply<T>(value, &std::free);
}

}  // namespace

XDisplay::XDisplay(const std::string& name) {
  int screen = 0;
  connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen);
  if (xcb_connection_has_error(connection_) != 0) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot connect to the X display " + name);
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
}

XDisplay::~XDisplay() { xcb_disconnect(connection_); }

std::uint32_t XDisplay::atom(const std::string& name) {
  auto r = reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  return r ? r->atom : 0;
}

int XDisplay::depth(std::uint32_t window) {
  auto r = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  return r ? r->depth : 0;
}

XDisplay::Geometry XDisplay::geometry(std::uint32_t window) {
  auto g = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!g) return {};
  auto t = reply(xcb_translate_coordinates_reply(connection_,
                                                 xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
  return {t ? t->dst_x : 0, t ? t->dst_y : 0, g->width, g->height};
}

std::vector<std::string> XDisplay::atomProperty(std::uint32_t window, const std::string& property) {
  std::vector<std::string> names;
  auto p = reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_ATOM, 0, 1024), nullptr));
  if (!p || p->format != 32) return names;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p.get()));
  const int count = xcb_get_property_value_length(p.get()) / 4;
  for (int i = 0; i < count; ++i) {
    auto n = reply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atoms[i]), nullptr));
    if (n) names.emplace_back(xcb_get_atom_name_name(n.get()), xcb_get_atom_name_name_length(n.get()));
  }
  return names;
}

std::vector<std::uint32_t> XDisplay::cardinalProperty(std::uint32_t window, const std::string& property) {
  std::vector<std::uint32_t> values;
  auto p = reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr));
  if (!p || p->format != 32) return values;
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()));
  values.assign(data, data + xcb_get_property_value_length(p.get()) / 4);
  return values;
}

XDisplay::Image XDisplay::grab(std::uint32_t window) {
  Image image;
  const Geometry g = geometry(window);
  const int bits = depth(window);
  auto r = reply(
      xcb_get_image_reply(connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                        static_cast<std::uint16_t>(g.width), static_cast<std::uint16_t>(g.height), ~0u),
                          nullptr));
  if (!r) throw std::runtime_error("cannot read the window's pixels");
  const int length = xcb_get_image_data_length(r.get());
  const std::uint8_t* data = xcb_get_image_data(r.get());
  // 24- and 32-bit visuals both come as 32 bits per pixel, blue first.
  if (g.width <= 0 || g.height <= 0 || length < g.width * g.height * 4) {
    throw std::runtime_error("unexpected image format");
  }
  image.width = g.width;
  image.height = g.height;
  image.alpha = bits == 32;
  image.rgba.resize(static_cast<std::size_t>(g.width) * g.height * 4);
  const std::size_t stride = static_cast<std::size_t>(length) / g.height;
  for (int y = 0; y < g.height; ++y) {
    const std::uint8_t* row = data + y * stride;
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * g.width * 4;
    for (int x = 0; x < g.width; ++x) {
      out[4 * x] = row[4 * x + 2];
      out[4 * x + 1] = row[4 * x + 1];
      out[4 * x + 2] = row[4 * x];
      out[4 * x + 3] = image.alpha ? row[4 * x + 3] : 255;
    }
  }
  return image;
}

bool XDisplay::viewable(std::uint32_t window) {
  auto a = reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
  return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XDisplay::waitFor(std::uint32_t window, std::uint32_t mask, const std::function<bool()>& ready, int timeoutMs) {
  // Select first, then look: a change between the two still sends an event.
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready()) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    if (ready()) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd item{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&item, 1, static_cast<int>(left));
  }
  return true;
}

bool XDisplay::waitForProperty(std::uint32_t window, const std::string& property, int timeoutMs) {
  return waitFor(
      window, XCB_EVENT_MASK_PROPERTY_CHANGE,
      [&] { return !cardinalProperty(window, property).empty() || !atomProperty(window, property).empty(); },
      timeoutMs);
}

bool XDisplay::waitOnDesktop(const std::function<bool()>& ready, int timeoutMs) {
  return waitFor(root_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, ready, timeoutMs);
}

bool XDisplay::waitUntilViewable(std::uint32_t window, int timeoutMs) {
  return waitFor(
      window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, [&] { return viewable(window); }, timeoutMs);
}

}  // namespace kw
