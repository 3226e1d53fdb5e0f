#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KeyWatch.h"

namespace kw::platform {

class X11Display;
class X11InputState;

// The push-to-talk keys on an X11 desktop. The keys' codes become keysyms
// (54 Super_R, 55 Super_L, 56 Shift_L, 57 Caps_Lock, 58 Alt_L, 59
// Control_L, 60 Shift_R, 61 Alt_R, or ISO_Level3_Shift where the layout
// has no Alt_R, 62 Control_R) and those the keycodes of the current
// keymap, read again whenever the server announces a new one. The global
// watch is the input state's raw key events, which every key of the
// session produces; the local watch is fed by the application's event
// filter through localKeyEvent(). The live state comes from the server's
// keymap. X11 gates none of it: the program is always trusted.
class X11KeyWatch final : public KeyWatch {
 public:
  // Hands work to the main thread.
  using Post = std::function<void(std::function<void()>)>;

  // `input` must outlive the watch; `display` as for X11InputState.
  X11KeyWatch(X11InputState& input, Post post, const std::string& display = "");
  ~X11KeyWatch() override;
  X11KeyWatch(const X11KeyWatch&) = delete;
  X11KeyWatch& operator=(const X11KeyWatch&) = delete;

  Monitor addGlobalMonitor(Handler handler) override;
  Monitor addLocalMonitor(Handler handler) override;
  void removeMonitor(Monitor monitor) override;
  bool keyDown(int keyCode) override;
  bool trusted() override { return true; }

  // A key event one of this program's windows received, with its X
  // keycode (the native scan code of the toolkit's key event). Main
  // thread.
  void localKeyEvent(std::uint32_t keycode);

  // The keycodes that stand for a key code now; empty for other codes.
  std::vector<std::uint32_t> keycodes(int keyCode);

 private:
  struct Monitors;

  void readKeymap();
  std::vector<int> keyCodesOf(std::uint32_t keycode);

  X11InputState& input_;
  Post post_;
  std::shared_ptr<X11Display> display_;
  std::shared_ptr<Monitors> monitors_;
  std::mutex keymapMutex_;
  std::map<int, std::vector<std::uint32_t>> keymap_;
  std::uint64_t keyListener_ = 0;
  std::uint64_t mappingListener_ = 0;
};

}  // namespace kw::platform
