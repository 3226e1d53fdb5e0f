#pragma once

#include <string_view>

// The white-space sets the program's rules name, and trimming by them.
// Trimming works on Unicode scalars at both ends of a UTF-8 text.
namespace kw::text {

// Space separators (general category Zs) and the character tabulation.
bool isWhitespace(char32_t c);
// Separators of every kind (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
// The Unicode White_Space property.
bool isUnicodeWhiteSpace(char32_t c);

using ScalarPredicate = bool (*)(char32_t);

std::string_view trim(std::string_view s, ScalarPredicate drop);
std::string_view trimWhitespaces(std::string_view s);
std::string_view trimWhitespacesAndNewlines(std::string_view s);

// True when every scalar of s is in the set (also for an empty text).
bool consistsOf(std::string_view s, ScalarPredicate member);

}  // namespace kw::text
