#pragma once

#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/linux/X11CompositorWatch.h"

namespace kwtest {

// A second look at a display, from outside the program under test: it paints
// the desktop a colour as a background setter does, and waits, on the
// display's events, for a compositing manager to come or go and for a
// window's bounding shape to be set or cleared.
class DesktopLook {
 public:
  explicit DesktopLook(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) {
      xcb_disconnect(c_);
      throw std::runtime_error("cannot connect to " + display);
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    compositor_ = std::make_unique<kw::platform::X11CompositorWatch>(c_, 0);
  }
  ~DesktopLook() {
    compositor_.reset();
    xcb_disconnect(c_);
  }
  DesktopLook(const DesktopLook&) = delete;
  DesktopLook& operator=(const DesktopLook&) = delete;

  // The root's background, and the pixmap compositing managers draw the
  // desktop from (_XROOTPMAP_ID): `rgb` as 0xRRGGBB.
  void paintDesktop(std::uint32_t rgb) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap, screen_->root, 1, 1);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t one{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c_, pixmap, gc, 1, &one);
    xcb_free_gc(c_, gc);
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXMAP, &pixmap);
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"}) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, atom(name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
    sync();
  }

  bool waitComposited(bool composited, int timeoutMs) {
    return waitFor([&] { return compositor_->composited() == composited; }, timeoutMs);
  }

  bool boundingShaped(std::uint32_t window) {
    xcb_shape_query_extents_reply_t* reply =
        xcb_shape_query_extents_reply(c_, xcb_shape_query_extents(c_, window), nullptr);
    const bool shaped = reply != nullptr && reply->bounding_shaped != 0;
    std::free(reply);
    return shaped;
  }

  // Until the window's bounding shape is set (`shaped`) or cleared.
  bool waitShaped(std::uint32_t window, bool shaped, int timeoutMs) {
    xcb_shape_select_input(c_, window, 1);
    return waitFor([&] { return boundingShaped(window) == shaped; }, timeoutMs);
  }

  // Until `ready` holds, asked again after each event of the display and at
  // least every `everyMs` (for what comes without an event to this
  // connection, such as a compositing manager's drawing).
  bool waitFor(const std::function<bool()>& ready, int timeoutMs, int everyMs = 100) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        compositor_->handle(event);
        std::free(event);
      }
      if (ready()) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, everyMs)));
    }
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
  }
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  std::unique_ptr<kw::platform::X11CompositorWatch> compositor_;
};

}  // namespace kwtest
