#pragma once

namespace kw::platform {

// When the user last used the keyboard and any input device, across the
// whole session (not only this program's windows). Times are seconds of
// system uptime, the monotonic clock since boot; before any input was seen
// they give the moment observation began. Safe from any thread.
class InputState {
 public:
  virtual ~InputState() = default;
  // The last key press (typing).
  virtual double lastKeyDownUptime() const = 0;
  // The last input of any kind: key, button, motion or scroll.
  virtual double lastInputUptime() const = 0;
};

}  // namespace kw::platform
