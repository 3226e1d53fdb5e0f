#pragma once

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kwtest {

// A plain top-level window on an X display, made the way toolkits make
// theirs (class, name, input hints, _NET_WM_PID of the calling process) so
// that the window manager manages it and lists it. Destroyed with the
// object.
class TestWindow {
 public:
  struct Options {
    int x = 100, y = 50, width = 400, height = 300;
    // Asks the window manager for full screen from the start.
    bool fullscreen = false;
  };

  TestWindow(const std::string& display, const Options& options) : xcb_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(xcb_)) {
      xcb_disconnect(xcb_);
      throw std::runtime_error("cannot connect to " + display);
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
    window_ = xcb_generate_id(xcb_);
    const std::uint32_t background = screen->white_pixel;
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(options.x),
                      static_cast<std::int16_t>(options.y), static_cast<std::uint16_t>(options.width),
                      static_cast<std::uint16_t>(options.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, &background);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    static const char windowClass[] = "kwtest\0KwTest";
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof windowClass,
                        windowClass);
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 6, "kwtest");
    // WM_HINTS: the input field set and true, as a focusable window has it.
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // WM_NORMAL_HINTS with a user position, so the window manager keeps it.
    std::uint32_t sizeHints[18] = {};
    sizeHints[0] = 1 | 2;  // USPosition, USSize
    sizeHints[1] = static_cast<std::uint32_t>(options.x);
    sizeHints[2] = static_cast<std::uint32_t>(options.y);
    sizeHints[3] = static_cast<std::uint32_t>(options.width);
    sizeHints[4] = static_cast<std::uint32_t>(options.height);
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        sizeHints);
    if (options.fullscreen) {
      const xcb_atom_t state = atom("_NET_WM_STATE_FULLSCREEN");
      xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
    }
    xcb_map_window(xcb_, window_);
    xcb_flush(xcb_);
  }

  ~TestWindow() {
    xcb_destroy_window(xcb_, window_);
    xcb_flush(xcb_);
    xcb_disconnect(xcb_);
  }

  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  std::uint32_t id() const { return window_; }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        xcb_, xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
  }

  xcb_connection_t* xcb_;
  xcb_window_t window_ = 0;
};

}  // namespace kwtest
