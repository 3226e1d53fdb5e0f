#pragma once

#include <string>
#include <string_view>

namespace kw {

// A new random (version 4) UUID in its canonical 36-character upper-case
// text form, 8-4-4-4-12 hexadecimal digits with hyphens.
std::string makeUUID();
// The same in lower case, the form identifiers made for a backend take.
std::string makeLowerCaseUUID();

// True when `text` is a UUID in the 36-character textual form, hexadecimal
// digits of either case.
bool isUUIDText(std::string_view text) noexcept;

}  // namespace kw
