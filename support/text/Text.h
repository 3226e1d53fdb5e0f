#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 texts measured and cut in the units the program's rules count in:
// bytes, UTF-16 units, Unicode scalars and characters (extended grapheme
// clusters). Ill-formed UTF-8 sequences count as one U+FFFD each, so a
// malformed text is measured as it would be shown.
namespace kw::text {

// Canonical equivalence: true when both texts have the same NFC form.
// Byte-identical texts are equal without normalising.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The NFC form of a UTF-8 text (invalid sequences become U+FFFD).
std::string nfc(std::string_view s);

bool isValidUTF8(std::string_view s);

// True when `text` is byte for byte one of `allowed`: for closed sets of
// wire values, which are compared exactly, never canonically.
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> allowed) noexcept;

std::size_t utf16Length(std::string_view s);
std::size_t scalarCount(std::string_view s);
std::size_t characterCount(std::string_view s);

// Byte offsets of the ends of the text's characters, in order; the last one
// is s.size(). Empty for an empty text.
std::vector<std::size_t> characterBoundaries(std::string_view s);

// The longest prefix that holds at most `max` of the unit and ends on a
// boundary of that unit (a UTF-16 prefix never splits a surrogate pair).
std::string_view prefixUTF16(std::string_view s, std::size_t maxUnits);
std::string_view prefixScalars(std::string_view s, std::size_t maxScalars);
std::string_view prefixCharacters(std::string_view s, std::size_t maxCharacters);
// Whole characters only, at most `maxUnits` UTF-16 units in total.
std::string_view prefixCharactersWithinUTF16(std::string_view s, std::size_t maxUnits);
// The text itself when it is at most `maximum` UTF-16 units long, else its
// longest prefix of whole characters within that length; no ellipsis.
std::string truncated(std::string_view s, std::size_t maximum);

// Conversions; ill-formed input becomes U+FFFD.
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

// Offset conversions between the UTF-8 form of a text and its UTF-16 form.
// An offset inside a sequence is rounded down to the sequence's start; an
// offset past the end gives the length.
std::size_t utf8OffsetToUTF16(std::string_view utf8, std::size_t byteOffset);
std::size_t utf16OffsetToUTF8(std::string_view utf8, std::size_t unitOffset);

// Decodes the scalar at byte `i` and advances `i` past it (U+FFFD for an
// ill-formed sequence, which advances by its maximal invalid subpart).
char32_t nextScalar(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of a scalar.
void appendUTF8(std::string& out, char32_t c);

}  // namespace kw::text
