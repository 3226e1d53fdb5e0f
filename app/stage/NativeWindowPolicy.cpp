#include "app/stage/NativeWindowPolicy.h"

#include <algorithm>
#include <cmath>

namespace NativeWindowPolicy {

bool isEmpty(const NativeRect& rect) { return !(rect.width > 0) || !(rect.height > 0); }

NativeRect intersection(const NativeRect& a, const NativeRect& b) {
  const double x = std::max(a.x, b.x);
  const double y = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double top = std::min(a.y + a.height, b.y + b.height);
  if (right <= x || top <= y) return {};
  return {x, y, right - x, top - y};
}

NativeRect unionRect(const NativeRect& a, const NativeRect& b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  const double x = std::min(a.x, b.x);
  const double y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

std::optional<NativeRect> screen(const NativeRect& frame, const std::vector<NativeRect>& screens) {
  if (screens.empty()) return std::nullopt;
  const NativeRect* best = &screens.front();
  double bestArea = 0;
  for (const NativeRect& candidate : screens) {
    const NativeRect overlap = intersection(frame, candidate);
    const double area = overlap.width * overlap.height;
    if (area > bestArea) {
      bestArea = area;
      best = &candidate;
    }
  }
  return *best;
}

NativeRect constrainPet(const NativeRect& frame, const NativeRect& content, const std::vector<NativeRect>& screens) {
  const std::optional<NativeRect> visible = screen(frame, screens);
  if (!visible) return frame;
  const NativeRect onScreen{frame.x + content.x, frame.y + content.y, content.width, content.height};
  double dx = 0;
  double dy = 0;
  if (onScreen.x + onScreen.width > visible->x + visible->width) {
    dx = visible->x + visible->width - (onScreen.x + onScreen.width);
  }
  if (onScreen.x + dx < visible->x) dx = visible->x - onScreen.x;
  if (onScreen.y < visible->y) dy = visible->y - onScreen.y;
  if (onScreen.y + dy + onScreen.height > visible->y + visible->height) {
    dy = visible->y + visible->height - (onScreen.y + onScreen.height);
  }
  return {frame.x + dx, frame.y + dy, frame.width, frame.height};
}

std::optional<std::string> placement(const NativeRect& model, const NativeRect& visibleFrame) {
  if (isEmpty(model) || isEmpty(visibleFrame)) return std::nullopt;
  const double left = model.x - visibleFrame.x;
  const double right = visibleFrame.x + visibleFrame.width - (model.x + model.width);
  const double bottom = model.y - visibleFrame.y;
  std::string side;
  if (left <= placementEdge && left <= right) {
    side = "left";
  } else if (right <= placementEdge) {
    side = "right";
  } else {
    return std::nullopt;
  }
  return bottom <= placementEdge ? "corner_" + side : side;
}

kw::JSONValue touchDestination(const NativePoint& center, const NativeRect& visibleFrame, bool changedDisplay) {
  kw::JSONValue::Object destination;
  if (changedDisplay) {
    destination["kind"] = "other_display";
    return destination;
  }
  std::string horizontal;
  std::string vertical;
  if (!isEmpty(visibleFrame)) {
    const double fx = (center.x - visibleFrame.x) / visibleFrame.width;
    const double fy = (center.y - visibleFrame.y) / visibleFrame.height;
    if (fx < 0.2) horizontal = "left";
    if (fx > 0.8) horizontal = "right";
    if (fy < 0.2) vertical = "bottom";
    if (fy > 0.8) vertical = "top";
  }
  if (!horizontal.empty() && !vertical.empty()) {
    destination["kind"] = "corner";
    destination["side"] = vertical + "_" + horizontal;
  } else if (!horizontal.empty() || !vertical.empty()) {
    destination["kind"] = "edge";
    destination["side"] = horizontal.empty() ? vertical : horizontal;
  } else {
    destination["kind"] = "center";
  }
  return destination;
}

std::optional<std::string> touchReaction(const std::optional<std::string>& mood, const NativePetPolicyRules& rules) {
  if (mood && std::ranges::find(rules.touch.tapReactionMoods, *mood) != rules.touch.tapReactionMoods.end()) {
    return "tap";
  }
  const std::string m = mood.value_or("");
  if (m == "proud") return "proud";
  if (m == "anxious" || m == "melancholy") return "soften";
  if (m == "tired") return "slow_blink";
  if (m == "sulking" || m == "hurt" || m == "angry") return std::nullopt;
  return "look_away";
}

}  // namespace NativeWindowPolicy

std::string NativeCoaxTapState::tap(double now, const std::optional<std::string>& relationshipStyle,
                                    const NativePetPolicyRules& rules) {
  if (wonAt && now - *wonAt < wonSpan) return "coax_step";
  if ((lastTap && now - *lastTap >= idleSpan) || wonAt) *this = {};
  ++tapCount;
  lastTap = now;
  NativePetPolicyRules::CoaxStep step = rules.coaxStep(relationshipStyle, tapCount);
  turn = step.turn;
  if (turn && *turn <= 0) {
    wonAt = now;
    return "coax_won";
  }
  return tapCount == 1 ? "coax_turned_away" : "coax_step";
}
