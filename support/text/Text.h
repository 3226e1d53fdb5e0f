#pragma once

#include <string>
#include <string_view>

namespace kw::text {

// Canonical equivalence: true when both texts have the same NFC form.
// Byte-identical texts are equal without normalising.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The NFC form of a UTF-8 text (invalid sequences become U+FFFD).
std::string nfc(std::string_view s);

}  // namespace kw::text
