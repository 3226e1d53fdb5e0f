#include "platform/linux/X11InputState.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace kw::platform {

namespace {

// Seconds of the monotonic clock, which counts from boot: the uptime.
double uptimeNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct X11InputState::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  std::uint8_t xinputOpcode = 0;
  bool screenSaver = false;

  ~Connection() {
    if (c) xcb_disconnect(c);
  }
};

X11InputState::X11InputState(const std::string& display) : connection_(std::make_unique<Connection>()) {
  const double start = uptimeNow();
  lastKeyDown_ = start;
  lastInput_ = start;
  Connection& x = *connection_;
  x.c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  if (xcb_connection_has_error(x.c)) {
    xcb_disconnect(x.c);
    x.c = nullptr;
    return;
  }
  x.root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;

  const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(x.c, &xcb_input_id);
  if (xinput && xinput->present) {
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(x.c, xcb_input_xi_query_version(x.c, 2, 2), nullptr);
    const bool raw = version && version->major_version >= 2;
    std::free(version);
    if (raw) {
      struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
      } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                  XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                      XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                      XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN |
                      XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE | XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_END};
      xcb_generic_error_t* error =
          xcb_request_check(x.c, xcb_input_xi_select_events_checked(x.c, x.root, 1, &selection.head));
      if (!error) {
        x.xinputOpcode = xinput->major_opcode;
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        listening_ = wake_ >= 0;
      }
      std::free(error);
    }
  }
  if (listening_) {
    listener_ = std::thread([this] { listen(); });
    return;
  }
  const xcb_query_extension_reply_t* saver = xcb_get_extension_data(x.c, &xcb_screensaver_id);
  x.screenSaver = saver && saver->present;
}

X11InputState::~X11InputState() {
  if (listener_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    listener_.join();
  }
  if (wake_ >= 0) ::close(wake_);
}

void X11InputState::listen() {
  xcb_connection_t* c = connection_->c;
  pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_, POLLIN, 0}};
  while (!xcb_connection_has_error(c)) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension == connection_->xinputOpcode) {
          const double now = uptimeNow();
          lastInput_ = now;
          if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) lastKeyDown_ = now;
        }
      }
      std::free(event);
    }
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
  }
}

double X11InputState::lastKeyDownUptime() const { return lastKeyDown_; }

double X11InputState::lastInputUptime() const {
  if (listening_ || !connection_->screenSaver) return lastInput_;
  Connection& x = *connection_;
  xcb_screensaver_query_info_reply_t* info =
      xcb_screensaver_query_info_reply(x.c, xcb_screensaver_query_info(x.c, x.root), nullptr);
  if (!info) return lastInput_;
  const double idle = info->ms_since_user_input / 1000.0;
  std::free(info);
  return uptimeNow() - idle;
}

}  // namespace kw::platform
