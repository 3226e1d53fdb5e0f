#pragma once

#include <string>
#include <string_view>

namespace kw {

class JSONValue;

// The identity of a JSON item in a list: its "id" member when the item is
// an object and that member is a text, otherwise the empty text.
std::string nativeItemID(const JSONValue& item);

// An accessibility identifier (an objectName) for an item of a control:
// the prefix, one hyphen-minus and the id; the id alone for an empty prefix.
std::string nativeItemID(std::string_view prefix, std::string_view id);

}  // namespace kw
