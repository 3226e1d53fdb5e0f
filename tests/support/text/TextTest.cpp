#include "support/text/Text.h"

#include <gtest/gtest.h>

using namespace kw::text;

namespace {

// "e" + combining acute, a flag (two regional indicators), a family emoji
// joined by zero-width joiners, a CJK character and CRLF.
const std::string kMixed = "e\u0301\U0001F1E9\U0001F1EA\U0001F468\u200D\U0001F469\u200D\U0001F467\u4F60\r\n";

TEST(TextCounting, CountsEachUnit) {
  struct Case {
    std::string text;
    std::size_t bytes, utf16, scalars, characters;
  };
  const Case cases[] = {
      {"", 0, 0, 0, 0},
      {"abc", 3, 3, 3, 3},
      {"\u4F60\u597D", 6, 2, 2, 2},
      {"\U0001F600", 4, 2, 1, 1},
      {kMixed, kMixed.size(), 17, 12, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.size(), c.bytes) << c.text;
    EXPECT_EQ(utf16Length(c.text), c.utf16) << c.text;
    EXPECT_EQ(scalarCount(c.text), c.scalars) << c.text;
    EXPECT_EQ(characterCount(c.text), c.characters) << c.text;
  }
}

TEST(TextCounting, IllFormedBytesCountAsReplacementCharacters) {
  const std::string bad = "a\xFF\xC3";  // a stray byte and a truncated sequence
  EXPECT_FALSE(isValidUTF8(bad));
  EXPECT_TRUE(isValidUTF8(kMixed));
  EXPECT_EQ(scalarCount(bad), 3u);
  EXPECT_EQ(utf16Length(bad), 3u);
  EXPECT_EQ(toUTF8(toUTF16(bad)), "a\uFFFD\uFFFD");
  // A lone surrogate in UTF-16 becomes U+FFFD too.
  EXPECT_EQ(toUTF8(std::u16string(1, u'\xD800')), "\uFFFD");
}

TEST(TextCutting, PrefixesNeverSplitTheirUnit) {
  const std::string emoji = "\U0001F600\U0001F600";
  EXPECT_EQ(prefixUTF16(emoji, 3), "\U0001F600");  // the second pair would split
  EXPECT_EQ(prefixUTF16(emoji, 4), emoji);
  EXPECT_EQ(prefixUTF16("abc", 0), "");
  EXPECT_EQ(prefixScalars("e\u0301x", 1), "e");
  EXPECT_EQ(prefixCharacters("e\u0301x", 1), "e\u0301");
  EXPECT_EQ(prefixCharacters(kMixed, 2), "e\u0301\U0001F1E9\U0001F1EA");
  EXPECT_EQ(prefixCharacters(kMixed, 99), kMixed);
  EXPECT_EQ(prefixCharacters(kMixed, 0), "");
  // The flag is four UTF-16 units: with three left only "e" + accent fit.
  EXPECT_EQ(prefixCharactersWithinUTF16(kMixed, 5), "e\u0301");
  EXPECT_EQ(prefixCharactersWithinUTF16(kMixed, 6), "e\u0301\U0001F1E9\U0001F1EA");
  // 200 letters to 160 units, 100 two-unit emoji to 80.
  EXPECT_EQ(prefixCharactersWithinUTF16(std::string(200, 'a'), 160).size(), 160u);
  std::string many;
  for (int i = 0; i < 100; ++i) many += "\U0001F600";
  EXPECT_EQ(characterCount(prefixUTF16(many, 160)), 80u);
}

TEST(TextCutting, CharacterBoundariesAreByteOffsets) {
  EXPECT_TRUE(characterBoundaries("").empty());
  std::vector<std::size_t> expected{3, 11, 29, 32, 34};
  EXPECT_EQ(characterBoundaries(kMixed), expected);
}

TEST(TextOffsets, ConvertBetweenUTF8AndUTF16) {
  const std::string s = "a\u00E9\U0001F600b";  // bytes 0,1,3,7 ; units 0,1,2,4
  struct Case {
    std::size_t byte, unit;
  };
  for (auto c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{7, 4}, Case{8, 5}}) {
    EXPECT_EQ(utf8OffsetToUTF16(s, c.byte), c.unit);
    EXPECT_EQ(utf16OffsetToUTF8(s, c.unit), c.byte);
  }
  // Inside a sequence rounds down; past the end gives the length.
  EXPECT_EQ(utf8OffsetToUTF16(s, 5), 2u);
  EXPECT_EQ(utf16OffsetToUTF8(s, 3), 3u);
  EXPECT_EQ(utf16OffsetToUTF8(s, 99), s.size());
}

TEST(TextNormalization, ComparesCanonicalForms) {
  EXPECT_TRUE(canonicallyEqual("caf\u00E9", "cafe\u0301"));
  EXPECT_FALSE(canonicallyEqual("cafe", "caf\u00E9"));
  EXPECT_EQ(nfc("cafe\u0301"), "caf\u00E9");
}

}  // namespace
