// A window with a known look for the screen-capture tests: a flat colour
// with lines of text, under a given WM_CLASS and title, optionally a
// dialog of another window. Prints "ready <window id>" once it has been
// drawn on screen, then keeps drawing until it is ended. With
// --change-every SECONDS each line adds words of its own after TEXT, and
// they change every SECONDS, so the whole window reads differently.
//
//   capture-test-window [--change-every SECONDS] INSTANCE CLASS TITLE RRGGBB TEXT X Y WIDTH HEIGHT [TRANSIENT-FOR]
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

// The words line `row` shows after the text in turn `turn`.
std::string wordsFor(int row, int turn) {
  static const char* const words[] = {"river",  "garden", "copper", "lantern", "meadow",  "harbor", "violet", "timber",
                                      "orchid", "marble", "pepper", "summit",  "walnut",  "canyon", "silver", "falcon",
                                      "velvet", "island", "winter", "cobalt",  "thunder", "quartz", "maple",  "saddle"};
  constexpr int count = sizeof(words) / sizeof(words[0]);
  std::string line;
  for (int i = 0; i < 5; ++i) {
    line += ' ';
    line += words[(row * 7 + turn * 13 + i * 5) % count];
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  int changeSeconds = 0;
  if (argc > 2 && std::strcmp(argv[1], "--change-every") == 0) {
    changeSeconds = std::atoi(argv[2]);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc < 10) {
    std::fprintf(stderr,
                 "usage: capture-test-window [--change-every SECONDS] INSTANCE CLASS TITLE RRGGBB TEXT X Y WIDTH "
                 "HEIGHT [TRANSIENT-FOR]\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 16));
  const std::string text = argv[5];
  const auto x = static_cast<std::int16_t>(std::atoi(argv[6]));
  const auto y = static_cast<std::int16_t>(std::atoi(argv[7]));
  const auto width = static_cast<std::uint16_t>(std::atoi(argv[8]));
  const auto height = static_cast<std::uint16_t>(std::atoi(argv[9]));

  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {colour, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  std::string wmClass = std::string(argv[1]) + '\0' + argv[2] + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
  const std::string title = argv[3];
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  if (argc > 10) {
    const auto owner = static_cast<xcb_window_t>(std::strtoul(argv[10], nullptr, 0));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
  }
  // Place it where asked, not where the window manager would.
  std::uint32_t hints[18] = {};
  hints[0] = 1 | 2 | 4 | 8;  // user and program position and size
  hints[1] = static_cast<std::uint32_t>(x);
  hints[2] = static_cast<std::uint32_t>(y);
  hints[3] = width;
  hints[4] = height;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                      hints);

  // Text a reader can take in at a glance: a 20-pixel Helvetica where the
  // server has one, else its 6 × 13 "fixed".
  xcb_font_t font = xcb_generate_id(c);
  const char* large = "-*-helvetica-medium-r-normal--20-*-*-*-*-*-iso8859-1";
  int lineHeight = 30, baseline = 22;
  if (xcb_generic_error_t* error =
          xcb_request_check(c, xcb_open_font_checked(c, font, static_cast<std::uint16_t>(std::strlen(large)), large))) {
    std::free(error);
    font = xcb_generate_id(c);
    const char* fixed = "fixed";
    xcb_open_font(c, font, static_cast<std::uint16_t>(std::strlen(fixed)), fixed);
    lineHeight = 20, baseline = 16;
  }
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t gcValues[] = {(~colour) & 0xffffffu, colour, font};
  xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
  xcb_map_window(c, window);
  xcb_flush(c);

  bool announced = false;
  int turn = 0;
  pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
  const auto period = std::chrono::seconds(changeSeconds);
  auto nextChange = std::chrono::steady_clock::now() + period;
  for (;;) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      if (xcb_connection_has_error(c)) break;
      int wait = -1;
      if (changeSeconds > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextChange - std::chrono::steady_clock::now());
        wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
      }
      if (::poll(&connection, 1, wait) == 0) {
        // Time for new words: the whole window is cleared and drawn again.
        ++turn;
        nextChange += period;
        xcb_clear_area(c, 1, window, 0, 0, 0, 0);
        xcb_flush(c);
      }
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_EXPOSE) {
      for (int row = 0, line = 0; row + lineHeight < height; row += lineHeight, ++line) {
        const std::string shown = changeSeconds > 0 ? text + wordsFor(line, turn) : text;
        xcb_image_text_8(c, static_cast<std::uint8_t>(std::min<std::size_t>(shown.size(), 255)), window, gc, 10,
                         static_cast<std::int16_t>(row + baseline), shown.c_str());
      }
      xcb_flush(c);
      if (!announced) {
        xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        std::free(sync);
        std::printf("ready %u\n", window);
        std::fflush(stdout);
        announced = true;
      }
    }
    std::free(event);
  }
  return 0;
}
