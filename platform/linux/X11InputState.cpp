#include "platform/linux/X11InputState.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <chrono>
#include <cstdlib>

#include "platform/linux/X11Display.h"

namespace kw::platform {

namespace {

// Seconds of the monotonic clock, which counts from boot: the uptime.
double uptimeNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

X11InputState::X11InputState(const std::string& display) : display_(X11Display::open(display)) {
  const double start = uptimeNow();
  lastKeyDown_ = start;
  lastInput_ = start;
  xcb_connection_t* c = display_->connection();
  if (c == nullptr) return;

  std::uint8_t xinputOpcode = 0;
  const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
  if (xinput && xinput->present) {
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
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
          xcb_request_check(c, xcb_input_xi_select_events_checked(c, display_->root(), 1, &selection.head));
      if (!error) {
        xinputOpcode = xinput->major_opcode;
        listening_ = true;
      }
      std::free(error);
    }
  }
  if (listening_) {
    listener_ = display_->listen([this, xinputOpcode](const xcb_generic_event_t* event) {
      if (event == nullptr || (event->response_type & 0x7f) != XCB_GE_GENERIC) return;
      const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
      if (generic->extension != xinputOpcode) return;
      const double now = uptimeNow();
      lastInput_ = now;
      if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) lastKeyDown_ = now;
      if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        std::lock_guard lock(keyMutex_);
        for (auto& [id, listener] : keyListeners_) {
          listener(key->detail, generic->event_type == XCB_INPUT_RAW_KEY_PRESS);
        }
      }
    });
    return;
  }
  const xcb_query_extension_reply_t* saver = xcb_get_extension_data(c, &xcb_screensaver_id);
  screenSaver_ = saver && saver->present;
}

X11InputState::~X11InputState() {
  if (listener_ != 0) display_->unlisten(listener_);
}

std::uint64_t X11InputState::addKeyListener(KeyListener listener) {
  std::lock_guard lock(keyMutex_);
  const std::uint64_t id = nextKeyListener_++;
  keyListeners_[id] = std::move(listener);
  return id;
}

void X11InputState::removeKeyListener(std::uint64_t id) {
  std::lock_guard lock(keyMutex_);
  keyListeners_.erase(id);
}

double X11InputState::lastKeyDownUptime() const { return lastKeyDown_; }

double X11InputState::lastInputUptime() const {
  if (listening_ || !screenSaver_) return lastInput_;
  xcb_connection_t* c = display_->connection();
  xcb_screensaver_query_info_reply_t* info =
      xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, display_->root()), nullptr);
  if (!info) return lastInput_;
  const double idle = info->ms_since_user_input / 1000.0;
  std::free(info);
  return uptimeNow() - idle;
}

}  // namespace kw::platform
