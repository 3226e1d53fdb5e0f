#pragma once

#include <cstdint>
#include <functional>

namespace kw::platform {

// The modifier keys and caps lock of the whole session, named by the key
// codes of the standard Apple keyboard that settings documents carry:
// 54 right command, 55 left command, 56 left shift, 57 caps lock,
// 58 left option, 59 left control, 60 right shift, 61 right option,
// 62 right control. Main thread only.
class KeyWatch {
 public:
  using Handler = std::function<void(int keyCode)>;
  using Monitor = std::uint64_t;

  virtual ~KeyWatch() = default;
  // Calls `handler` on the main executor with the key code of each press
  // and release of one of the keys above, wherever the focus is. 0 when it
  // cannot watch.
  virtual Monitor addGlobalMonitor(Handler handler) = 0;
  // The same for the keys this program's own windows receive.
  virtual Monitor addLocalMonitor(Handler handler) = 0;
  // No further call of the monitor's handler starts once this returns.
  virtual void removeMonitor(Monitor monitor) = 0;
  // Whether the key is held right now, read from the system, not from the
  // events seen.
  virtual bool keyDown(int keyCode) = 0;
  // Whether the system lets this program watch keys sent to others.
  virtual bool trusted() = 0;
};

}  // namespace kw::platform
