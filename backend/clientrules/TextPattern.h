#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/text/Regex.h"

namespace kw::clientrules::text {

// The characters "\s" stands for in the rules' patterns: white space as
// ECMAScript regular expressions define it.
bool isScriptWhitespace(char32_t c);

// Compiles a rules pattern: "\s" becomes the ECMAScript white-space class and
// "\S" its complement (a class inside a class is their union), and only
// U+000A ends a line.
::kw::text::Regex rx(std::string_view pattern);

// Every non-overlapping match replaced; "$1" in the replacement is group 1.
std::u16string replace(std::u16string_view text, const ::kw::text::Regex& pattern, std::u16string_view replacement);

// The first element of one tag name at or after `from`: a bare opening tag
// in any letter case and the nearest closing tag after it. The same as the
// shortest match of "(?is)<tag>.*?</tag>", found in one pass: when the first
// opening tag has no closing tag after it, no later one has.
struct Element {
  std::size_t begin = 0;         // of the opening tag
  std::size_t contentBegin = 0;  // after the opening tag
  std::size_t contentEnd = 0;    // of the closing tag
  std::size_t end = 0;           // after the closing tag
};
std::optional<Element> firstElement(std::u16string_view text, std::string_view tag, std::size_t from = 0);

// Removes the elements of one tag name (bare opening tag in any letter case,
// the shortest content, the closing tag), then any stray tag of that name.
std::u16string strip(std::u16string_view text, std::string_view tag);

}  // namespace kw::clientrules::text
