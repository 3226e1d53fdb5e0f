#pragma once

#include <map>
#include <set>

#include "platform/KeyWatch.h"

namespace kw::platform {

// Keys the test holds and releases: press() and release() change the live
// state and call every monitor, global ones only while trusted.
class FakeKeyWatch final : public KeyWatch {
 public:
  bool isTrusted = true;
  std::set<int> held;
  std::map<Monitor, Handler> globals;
  std::map<Monitor, Handler> locals;
  // Every monitor ever added, removed or not.
  Monitor added = 0;

  Monitor addGlobalMonitor(Handler handler) override {
    globals[++added] = std::move(handler);
    return added;
  }
  Monitor addLocalMonitor(Handler handler) override {
    locals[++added] = std::move(handler);
    return added;
  }
  void removeMonitor(Monitor monitor) override {
    globals.erase(monitor);
    locals.erase(monitor);
  }
  bool keyDown(int keyCode) override { return held.contains(keyCode); }
  bool trusted() override { return isTrusted; }

  void press(int keyCode) {
    held.insert(keyCode);
    send(keyCode);
  }
  void release(int keyCode) {
    held.erase(keyCode);
    send(keyCode);
  }
  // One event of the key, without a change of its state (a repeat).
  void send(int keyCode) {
    // Copies: a handler may change the monitors.
    for (auto [id, handler] : std::map<Monitor, Handler>(globals)) handler(keyCode);
    for (auto [id, handler] : std::map<Monitor, Handler>(locals)) handler(keyCode);
  }
};

}  // namespace kw::platform
