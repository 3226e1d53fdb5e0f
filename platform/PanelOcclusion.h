#pragma once

#include <cstdint>

namespace kw::platform {

// Whether a panel of the program (the character's) is hidden from view: a
// full-screen window of another program covers the screen the panel stands
// on, or the desktop reports the panel fully covered and a window of
// another program lies over it. The program's own windows never count.
class PanelOcclusion {
 public:
  virtual ~PanelOcclusion() = default;
  // The panel's native window (0: none); a new one is followed from then
  // on. Safe from any thread.
  virtual void watch(std::uint64_t window) = 0;
  // Safe from any thread.
  virtual bool occluded() const = 0;
};

}  // namespace kw::platform
