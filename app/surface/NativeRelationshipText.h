#pragma once

#include <string>
#include <string_view>

namespace kw {

// The bond value as shown: truncated toward zero, without fraction digits
// (minus zero shows as 0).
std::string nativeRelationshipNumber(double bond);
// The label of a bond stage id in the current interface language; empty
// for an id that is not a stage.
std::string nativeBondStageLabel(std::string_view stage);

}  // namespace kw
