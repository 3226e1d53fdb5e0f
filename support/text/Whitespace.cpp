#include "support/text/Whitespace.h"

#include <unicode/uchar.h>

#include "support/text/Text.h"

namespace kw::text {

bool isWhitespace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isWhitespaceOrNewline(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isUnicodeWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

namespace {
// Byte offset where the scalar that ends at `end` begins.
std::size_t previousScalarStart(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  // Step back over continuation bytes, at most three.
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  // Only accept the start if it decodes to exactly this span; otherwise the
  // last byte stands alone (an ill-formed byte).
  std::size_t j = i;
  nextScalar(s, j);
  return j == end ? i : end - 1;
}
}  // namespace

std::string_view trim(std::string_view s, ScalarPredicate drop) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!drop(nextScalar(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = previousScalarStart(s, end);
    std::size_t probe = start;
    if (!drop(nextScalar(s, probe))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string_view trimWhitespaces(std::string_view s) { return trim(s, isWhitespace); }
std::string_view trimWhitespacesAndNewlines(std::string_view s) { return trim(s, isWhitespaceOrNewline); }

bool consistsOf(std::string_view s, ScalarPredicate member) {
  for (std::size_t i = 0; i < s.size();)
    if (!member(nextScalar(s, i))) return false;
  return true;
}

}  // namespace kw::text
