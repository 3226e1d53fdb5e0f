#pragma once

#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The relationship style's point as words and numbers, the grid's spoken
// value: "<x word> <|x|> · <y word> <|y|>", the coordinates truncated but
// not limited (x −12.7 and y 30 read "等你开口 12 · 带刺 30").
std::string nativeRelationshipCoordinates(const JSONValue& state);

// Where the marker's centre lies in a box of `width` × `height`, from its
// leading and top edges: the coordinates truncated and limited to −50 to
// 50, so (0, 0) is the centre and (−50, 50) the top-leading corner.
struct NativeRelationshipMarker {
  double x = 0;
  double y = 0;
  friend bool operator==(const NativeRelationshipMarker&, const NativeRelationshipMarker&) = default;
};
NativeRelationshipMarker nativeRelationshipMarker(const JSONValue& state, double width, double height);

}  // namespace kw
