#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// How the character's relationship is written wherever it shows: the chat
// header, the relationship sheet and the speech bubble. Texts in the current
// interface language, read at each call.

// A bond, coordinate or delta: truncated toward zero, no fraction digits,
// with the interface language's grouping and minus sign (en-US "1,234",
// "-3"). Minus zero and a value that is not finite show as 0.
std::string nativeRelationshipNumber(double value);
// The label of a bond stage id; empty for an id that is not a stage.
std::string nativeBondStageLabel(std::string_view stage);
// The style a relationship state names in "relationshipStyle", else the
// quadrant of "relationshipStyleX"/"relationshipStyleY" (0 counts right and
// up, so no coordinates give "boyish").
std::string nativeRelationshipStyleID(const JSONValue& state);
// The label of one of the four style ids; empty for any other.
std::string nativeRelationshipStyleLabel(std::string_view id);

// The bond bar: the fill of each of its five segments, 0 to 1, leading
// segment first. 20 bond points fill one segment; the bond is truncated and
// a value that is not finite counts as 0.
std::array<double, 5> nativeBondBarFill(double bond);

}  // namespace kw
