#include "platform/linux/X11KeyWatch.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/linux/X11Display.h"
#include "platform/linux/X11InputState.h"

namespace kw::platform {

namespace {

// Keysyms of the modifier keys (X11/keysymdef.h).
constexpr std::uint32_t kShiftL = 0xffe1;
constexpr std::uint32_t kShiftR = 0xffe2;
constexpr std::uint32_t kControlL = 0xffe3;
constexpr std::uint32_t kControlR = 0xffe4;
constexpr std::uint32_t kCapsLock = 0xffe5;
constexpr std::uint32_t kAltL = 0xffe9;
constexpr std::uint32_t kAltR = 0xffea;
constexpr std::uint32_t kSuperL = 0xffeb;
constexpr std::uint32_t kSuperR = 0xffec;
constexpr std::uint32_t kLevel3Shift = 0xfe03;

struct WatchedKey {
  int code;
  std::uint32_t keysym;
  // Looked for only when no keycode carries `keysym`.
  std::uint32_t fallback;
};

constexpr std::array<WatchedKey, 9> kWatchedKeys{{
    {54, kSuperR, 0},
    {55, kSuperL, 0},
    {56, kShiftL, 0},
    {57, kCapsLock, 0},
    {58, kAltL, 0},
    {59, kControlL, 0},
    {60, kShiftR, 0},
    {61, kAltR, kLevel3Shift},
    {62, kControlR, 0},
}};

}  // namespace

// Main-thread state, shared with the work posted to the main thread so that
// a removed monitor, or a watch that is gone, is never called.
struct X11KeyWatch::Monitors {
  std::map<Monitor, Handler> global;
  std::map<Monitor, Handler> local;
  Monitor next = 1;
};

X11KeyWatch::X11KeyWatch(X11InputState& input, Post post, const std::string& display)
    : input_(input),
      post_(std::move(post)),
      display_(X11Display::open(display)),
      monitors_(std::make_shared<Monitors>()) {
  readKeymap();
  // The server tells every client of a new keymap (xdotool makes one when
  // it types a keysym the layout lacks).
  mappingListener_ = display_->listen([this](const xcb_generic_event_t* event) {
    if (event != nullptr && (event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) readKeymap();
  });
  std::weak_ptr<Monitors> weak = monitors_;
  keyListener_ = input_.addKeyListener([this, weak](std::uint32_t keycode, bool) {
    for (const int code : keyCodesOf(keycode)) {
      post_([weak, code] {
        auto monitors = weak.lock();
        if (!monitors) return;
        // Copies: a handler may add or remove monitors.
        const auto global = monitors->global;
        for (const auto& [id, handler] : global) {
          if (monitors->global.contains(id)) handler(code);
        }
      });
    }
  });
}

X11KeyWatch::~X11KeyWatch() {
  input_.removeKeyListener(keyListener_);
  if (mappingListener_ != 0) display_->unlisten(mappingListener_);
}

void X11KeyWatch::readKeymap() {
  std::map<int, std::vector<std::uint32_t>> keymap;
  xcb_connection_t* c = display_->connection();
  if (c != nullptr) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t first = setup->min_keycode;
    const std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
    if (mapping) {
      const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
      const int perKeycode = mapping->keysyms_per_keycode;
      const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
      auto keycodesWith = [&](std::uint32_t keysym) {
        std::vector<std::uint32_t> found;
        for (int i = 0; perKeycode > 0 && i < total; ++i) {
          const auto keycode = static_cast<std::uint32_t>(first + i / perKeycode);
          if (keysyms[i] == keysym && std::find(found.begin(), found.end(), keycode) == found.end()) {
            found.push_back(keycode);
          }
        }
        return found;
      };
      for (const WatchedKey& key : kWatchedKeys) {
        std::vector<std::uint32_t> found = keycodesWith(key.keysym);
        if (found.empty() && key.fallback != 0) found = keycodesWith(key.fallback);
        keymap[key.code] = std::move(found);
      }
    }
  }
  std::lock_guard lock(keymapMutex_);
  keymap_ = std::move(keymap);
}

std::vector<std::uint32_t> X11KeyWatch::keycodes(int keyCode) {
  std::lock_guard lock(keymapMutex_);
  const auto found = keymap_.find(keyCode);
  return found != keymap_.end() ? found->second : std::vector<std::uint32_t>{};
}

std::vector<int> X11KeyWatch::keyCodesOf(std::uint32_t keycode) {
  std::vector<int> codes;
  std::lock_guard lock(keymapMutex_);
  for (const auto& [code, keycodes] : keymap_) {
    if (std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end()) codes.push_back(code);
  }
  return codes;
}

KeyWatch::Monitor X11KeyWatch::addGlobalMonitor(Handler handler) {
  if (display_->connection() == nullptr) return 0;
  const Monitor id = monitors_->next++;
  monitors_->global[id] = std::move(handler);
  return id;
}

KeyWatch::Monitor X11KeyWatch::addLocalMonitor(Handler handler) {
  const Monitor id = monitors_->next++;
  monitors_->local[id] = std::move(handler);
  return id;
}

void X11KeyWatch::removeMonitor(Monitor monitor) {
  monitors_->global.erase(monitor);
  monitors_->local.erase(monitor);
}

void X11KeyWatch::localKeyEvent(std::uint32_t keycode) {
  for (const int code : keyCodesOf(keycode)) {
    const auto local = monitors_->local;
    for (const auto& [id, handler] : local) {
      if (monitors_->local.contains(id)) handler(code);
    }
  }
}

bool X11KeyWatch::keyDown(int keyCode) {
  xcb_connection_t* c = display_->connection();
  if (c == nullptr) return false;
  XcbReply<xcb_query_keymap_reply_t> state(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
  if (!state) return false;
  for (const std::uint32_t keycode : keycodes(keyCode)) {
    if (keycode < 256 && (state->keys[keycode / 8] & (1u << (keycode % 8))) != 0) return true;
  }
  return false;
}

}  // namespace kw::platform
