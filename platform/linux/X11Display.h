#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kw::platform {

// A reply of xcb's, which the caller frees with the C library's free.
struct XcbFree {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The program's X connection besides the toolkit's, shared by everything in
// platform/linux that talks to the X server: the window list, the input
// times, the panel's occlusion. Requests and replies may come from any
// thread (xcb serialises them); events are read on one thread of the
// connection's, "kw-x11", and handed to each listener in turn.
class X11Display {
 public:
  // The connection to `name` (the environment's DISPLAY when empty) that is
  // open already, or a new one. Never null; see connected().
  static std::shared_ptr<X11Display> open(const std::string& name = "");

  explicit X11Display(const std::string& name);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  bool connected() const { return connection_ != nullptr; }
  // Null without a server.
  xcb_connection_t* connection() const { return connection_; }
  int screenNumber() const { return screenNumber_; }
  const xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_ != nullptr ? screen_->root : xcb_window_t{XCB_WINDOW_NONE}; }

  // Called on the event thread with each event (the listener picks its
  // own; errors of requests nobody checked come here too), then with null
  // whenever the queue has run dry: the moment to act on what the events
  // said. Calls to one listener never overlap.
  using Listener = std::function<void(const xcb_generic_event_t*)>;
  using ListenerId = std::uint64_t;
  // 0 without a server.
  ListenerId listen(Listener listener);
  // Returns once no call of the listener runs or will run. Never from a
  // listener.
  void unlisten(ListenerId id);
  // The listeners hear null soon, on the event thread. Safe from any thread.
  void wake();

 private:
  void run();
  void sendToSelf(std::uint32_t word);

  xcb_connection_t* connection_ = nullptr;
  int screenNumber_ = 0;
  const xcb_screen_t* screen_ = nullptr;
  // An unmapped window of this connection that the wake-ups are sent to.
  xcb_window_t mailbox_ = XCB_WINDOW_NONE;
  xcb_atom_t wakeAtom_ = XCB_ATOM_NONE;

  std::mutex mutex_;  // the listeners; held while they are called
  std::map<ListenerId, Listener> listeners_;
  ListenerId nextId_ = 1;
  std::thread events_;
};

}  // namespace kw::platform
