#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/InputState.h"

namespace kw::platform {

class X11Display;

// The session's input times on an X11 desktop. With XInput2 the shared
// connection's event thread (X11Display) receives the raw events of every
// keyboard and pointer (raw events reach a client whatever window has the
// focus); without it the XScreenSaver
// extension's idle time gives the last input of any kind, and key presses
// are not told apart (typing never shows).
class X11InputState final : public InputState {
 public:
  // Listens on the program's shared connection to `display` (the
  // environment's DISPLAY when empty). Without a server, or with neither
  // extension, both times stay at construction.
  explicit X11InputState(const std::string& display = "");
  ~X11InputState() override;
  X11InputState(const X11InputState&) = delete;
  X11InputState& operator=(const X11InputState&) = delete;

  // Raw events are being received.
  bool listening() const { return listening_; }

  double lastKeyDownUptime() const override;
  double lastInputUptime() const override;

  // Called on the connection's event thread with the X keycode of every
  // key press (true) and release (false) of the session, whatever window
  // has the focus; only while listening(). Calls never overlap.
  using KeyListener = std::function<void(std::uint32_t keycode, bool pressed)>;
  std::uint64_t addKeyListener(KeyListener listener);
  // Returns once no call of the listener runs or will run. Never from a
  // listener.
  void removeKeyListener(std::uint64_t id);

 private:
  std::shared_ptr<X11Display> display_;
  std::atomic<double> lastKeyDown_;
  std::atomic<double> lastInput_;
  bool listening_ = false;
  bool screenSaver_ = false;
  std::uint64_t listener_ = 0;
  std::mutex keyMutex_;  // the key listeners; held while they are called
  std::map<std::uint64_t, KeyListener> keyListeners_;
  std::uint64_t nextKeyListener_ = 1;
};

}  // namespace kw::platform
