// A tiny application for the activation tests: one top-level window of the
// class given, its process id written to a file once the window is mapped.
// Runs until its display goes away or it is ended.
//   kw_activation_test_app PIDFILE INSTANCE CLASS
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(xcb)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
  const xcb_window_t window = xcb_generate_id(xcb);
  const std::uint32_t background = screen->white_pixel;
  xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, screen->root, 200, 150, 320, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
  std::string wmClass = std::string(argv[2]) + '\0' + argv[3] + '\0';
  xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
  xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(std::strlen(argv[3])), argv[3]);
  const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};  // takes input
  xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  xcb_map_window(xcb, window);
  xcb_flush(xcb);

  const std::string pidFile = argv[1];
  const std::string partial = pidFile + ".part";
  if (FILE* out = std::fopen(partial.c_str(), "w")) {
    std::fprintf(out, "%d\n", static_cast<int>(::getpid()));
    std::fclose(out);
    std::rename(partial.c_str(), pidFile.c_str());
  }
  while (xcb_generic_event_t* event = xcb_wait_for_event(xcb)) std::free(event);
  xcb_disconnect(xcb);
  return 0;
}
