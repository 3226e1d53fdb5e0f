#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "character/render/NativePetGeometry.h"
#include "platform/WindowSource.h"
#include "support/json/JSONValue.h"

namespace kw {

// Where the user is working: the centre of the frontmost application's main
// window, for the character's gaze.
struct NativePetSurroundings {
  // One window of the window list, as untyped entries read by key, so that
  // the source of windows can be replaced. Keys read: ownerPIDKey (a
  // number), layerKey (a number, 0 for normal windows) and boundsKey (an
  // object with "X", "Y", "Width" and "Height": global display coordinates,
  // origin at the top left of the main display, y growing downward).
  using WindowLookup = std::function<const kw::JSONValue*(std::string_view key)>;
  using WindowListSource = std::function<std::vector<WindowLookup>()>;

  static constexpr std::string_view ownerPIDKey = "ownerPID";
  static constexpr std::string_view layerKey = "layer";
  static constexpr std::string_view boundsKey = "bounds";

  // When the user was marked away; cleared when the user returns.
  struct Absence {
    std::optional<double> began;
  };

  // The centre of the first normal window of `frontmostPID` in the list's
  // front-to-back order, flipped at `screenTop` into bottom-left global
  // coordinates. Absent when this program is frontmost, when nothing is, or
  // when that window's bounds are unusable; the source is only read when
  // another program is frontmost.
  static std::optional<NativePoint> workPoint(std::optional<std::int32_t> frontmostPID, std::int32_t ownPID,
                                              double screenTop, const WindowListSource& source);

  // The live form: the frontmost program and the window list of `windows`.
  // `screenTop` is the bottom edge of the primary display in root
  // coordinates, the line the flip turns about (where the character's
  // screen points have their origin).
  static std::optional<NativePoint> workPoint(kw::platform::WindowSource& windows, std::int32_t ownPID,
                                              double screenTop);
};

}  // namespace kw
