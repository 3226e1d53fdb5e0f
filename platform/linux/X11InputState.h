#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/InputState.h"

namespace kw::platform {

// The session's input times on an X11 desktop. With XInput2 a listener
// thread receives the raw events of every keyboard and pointer (raw events
// reach a client whatever window has the focus); without it the XScreenSaver
// extension's idle time gives the last input of any kind, and key presses
// are not told apart (typing never shows).
class X11InputState final : public InputState {
 public:
  // Connects to `display` (the environment's DISPLAY when empty). Without a
  // server, or with neither extension, both times stay at construction.
  explicit X11InputState(const std::string& display = "");
  ~X11InputState() override;
  X11InputState(const X11InputState&) = delete;
  X11InputState& operator=(const X11InputState&) = delete;

  // Raw events are being received.
  bool listening() const { return listening_; }

  double lastKeyDownUptime() const override;
  double lastInputUptime() const override;

 private:
  struct Connection;
  void listen();

  std::unique_ptr<Connection> connection_;
  std::atomic<double> lastKeyDown_;
  std::atomic<double> lastInput_;
  bool listening_ = false;
  int wake_ = -1;  // an eventfd that ends the listener
  std::thread listener_;
};

}  // namespace kw::platform
