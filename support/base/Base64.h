#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// Strict base64 of RFC 4648 (standard alphabet, "=" padding to a multiple of
// four characters). Nothing outside the alphabet is skipped: white space, a
// line break, a missing or misplaced padding character, or non-zero bits in
// the last character's unused part all give no value.
std::optional<std::string> decodeBase64Strict(std::string_view text);

// The base64 text of `bytes`: standard alphabet, padded, on one line.
std::string encodeBase64(std::string_view bytes);

}  // namespace kw
