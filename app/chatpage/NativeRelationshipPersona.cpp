#include "app/chatpage/NativeRelationshipPersona.h"

#include <algorithm>
#include <cmath>

#include "app/chatpage/NativeRelationshipText.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

// Truncated toward zero, minus zero as zero; not finite as 0.
double truncated(double value) {
  if (!std::isfinite(value)) return 0;
  return std::trunc(value) + 0.0;
}

}  // namespace

std::string nativeRelationshipCoordinates(const JSONValue& state) {
  const double x = truncated(state.number("relationshipStyleX", 0));
  const double y = truncated(state.number("relationshipStyleY", 0));
  return L(x < 0 ? "等你开口" : "主动找你") + " " + nativeRelationshipNumber(std::fabs(x)) + " · " +
         L(y < 0 ? "温柔" : "带刺") + " " + nativeRelationshipNumber(std::fabs(y));
}

NativeRelationshipMarker nativeRelationshipMarker(const JSONValue& state, double width, double height) {
  const double x = std::clamp(truncated(state.number("relationshipStyleX", 0)), -50.0, 50.0);
  const double y = std::clamp(truncated(state.number("relationshipStyleY", 0)), -50.0, 50.0);
  return {width * (x + 50) / 100, height * (50 - y) / 100};
}

}  // namespace kw
