#pragma once

namespace kw {

// Where a renderer's frames are shown: the surface the windowing layer made
// for the character and hands the renderer through its host. Below that
// layer it is only passed on, never looked into, so the character's code
// names no window type; the layer that made it takes its own surface back
// (ui/pet: NativePetView::of) to place it among its windows.
class PetPresentation {
 public:
  virtual ~PetPresentation() = default;
};

}  // namespace kw
