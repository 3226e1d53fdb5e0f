#pragma once

#include <array>
#include <optional>

namespace kw {

// The windows' one motion vocabulary. Every animated change uses one of
// three kinds, each a cubic Bézier timing curve over a duration, both taken
// from the theme document's motion record. With the desktop's Reduce Motion
// setting on, every kind gives no animation: the change applies at once.
namespace NativeMotion {

enum class Kind { control, navigation, data };
inline constexpr std::array<Kind, 3> allKinds = {Kind::control, Kind::navigation, Kind::data};

// A timing-curve animation: a cubic Bézier easing from (0, 0) to (1, 1)
// through the control points (curve[0], curve[1]) and (curve[2], curve[3]),
// running `duration` seconds after `delay` seconds.
struct Animation {
  double duration = 0;
  std::array<double, 4> curve{};
  double delay = 0;
  bool operator==(const Animation&) const = default;
};

// The first four numbers of the theme's curve, read once.
const std::array<double, 4>& curve();
// The scene swap's fade and the delay before its fade-in, read once.
double sceneDuration();
double sceneEnterDelay();

// None with Reduce Motion on; otherwise the kind's duration (read from the
// theme on every call) on the curve, without delay.
std::optional<Animation> animation(Kind kind, bool reduceMotion);

// A scene swap: the old content fades out from the start, the new one fades
// in after the old has gone, so the two never show half-faded together.
// None for both with Reduce Motion on (the content swaps at once).
std::optional<Animation> sceneRemoval(bool reduceMotion);
std::optional<Animation> sceneInsertion(bool reduceMotion);

}  // namespace NativeMotion

}  // namespace kw
