#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/surface/NativePetPolicyRules.h"
#include "character/render/NativePetGeometry.h"
#include "support/json/JSONValue.h"

// Where the character may stand and what a touch means, without a window.
// Rectangles are in screen points with the origin at the bottom left and y
// growing upwards; a content frame is in the panel's own coordinates.
namespace NativeWindowPolicy {

// Distance from a screen edge within which the character counts as placed
// beside it.
inline constexpr double placementEdge = 24;

bool isEmpty(const NativeRect& rect);
NativeRect intersection(const NativeRect& a, const NativeRect& b);
NativeRect unionRect(const NativeRect& a, const NativeRect& b);

// The screen the frame overlaps most; the first screen when it overlaps
// none (a display that went away); none without screens.
std::optional<NativeRect> screen(const NativeRect& frame, const std::vector<NativeRect>& screens);
// The panel frame moved so that its content lies inside the visible frame of
// the screen that holds it; a content larger than the screen keeps its top
// left corner inside. Unchanged without screens.
NativeRect constrainPet(const NativeRect& frame, const NativeRect& content, const std::vector<NativeRect>& screens);
// "left" or "right" within 24 points of that edge (the nearer wins, left on
// a tie), "corner_left" or "corner_right" when also within 24 points of the
// bottom; none otherwise or when either rectangle is empty.
std::optional<std::string> placement(const NativeRect& model, const NativeRect& visibleFrame);
// The touch a drag asks for: {"kind": "other_display"}, "center", "edge"
// with a side, or "corner" with the vertical and horizontal side.
kw::JSONValue touchDestination(const NativePoint& center, const NativeRect& visibleFrame, bool changedDisplay);
// How the character answers a tap in this mood; none for a sulking, hurt
// or angry one that is not among the rules' tap moods.
std::optional<std::string> touchReaction(const std::optional<std::string>& mood, const NativePetPolicyRules& rules);

}  // namespace NativeWindowPolicy

// Progress of a coaxing: the character turned away and won back tap by tap.
struct NativeCoaxTapState {
  // Seconds after a win during which taps only glance, and after which a
  // tap starts over.
  static constexpr double wonSpan = 3.5;
  // Seconds without a tap after which coaxing starts over.
  static constexpr double idleSpan = 12;

  std::optional<double> turn;  // 1 fully turned away, 0 won
  std::optional<double> lastTap;
  std::optional<double> wonAt;
  bool requested = false;
  std::int64_t tapCount = 0;

  // Counts a tap at uptime `now` and answers "coax_turned_away",
  // "coax_step" or "coax_won".
  std::string tap(double now, const std::optional<std::string>& relationshipStyle, const NativePetPolicyRules& rules);
  bool operator==(const NativeCoaxTapState&) const = default;
};
