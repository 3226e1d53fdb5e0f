#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kw::platform {

// What the window manager keeps of the program's own top-level windows,
// each named by its native id, and the display ids of the screens. `mapped`
// tells whether the window is shown: before that its states are its own to
// write, afterwards they are asked of the window manager. Main thread.
class WindowStates {
 public:
  virtual ~WindowStates() = default;
  // Lets every press through the window (an empty input shape) or takes
  // them all again, without making the window anew.
  virtual void setInputPassThrough(std::uint64_t window, bool passThrough) = 0;
  // Adds the extended states named (_NET_WM_STATE_STICKY, ...).
  virtual void addStates(std::uint64_t window, bool mapped, const std::vector<std::string>& states) = 0;
  // Keeps the window above others (_NET_WM_STATE_ABOVE) or among them.
  virtual void setKeptAbove(std::uint64_t window, bool mapped, bool above) = 0;
  // The display numbers of the screens by their names: the id of a
  // monitor's first output (the monitor's name atom for a monitor without
  // one), or of the output of that name where the server lists no monitors.
  // The same numbers as WindowSource::displays() gives.
  virtual std::map<std::string, std::int64_t> displayIDs() = 0;
};

}  // namespace kw::platform
