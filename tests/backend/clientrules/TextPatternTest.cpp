#include "backend/clientrules/TextPattern.h"

#include <gtest/gtest.h>

#include "support/text/Text.h"

namespace {

namespace rules = kw::clientrules::text;
using kw::text::toUTF16;
using kw::text::toUTF8;

// strip finds elements in one pass; it must agree with the plain pattern
// form of the rule on every arrangement of tags.
TEST(TextPattern, StripAgreesWithTheShortestMatchPattern) {
  const auto element = rules::rx("(?is)<aside>.*?</aside>");
  const auto tag = rules::rx("(?i)</?aside>");
  const std::string cases[] = {
      "",
      "plain",
      "<aside>a</aside>",
      "x<aside>a</aside>y<aside>b</aside>z",
      "<aside>a<aside>b</aside>c</aside>d",
      "<aside>open only",
      "a</aside>b<aside>c",
      "<ASIDE>x</Aside> <aside class=1>y</aside>",
      "<aside>\nline\n</aside>\n<aside>",
      "</aside></aside><aside><aside></aside>",
      "<aside>\u4F60</aside>\U0001F600<aside>",
  };
  for (const auto& c : cases) {
    std::u16string s = toUTF16(c);
    std::u16string expected = tag.replaceAll(std::u16string_view(element.replaceAll(std::u16string_view(s), u"")), u"");
    EXPECT_EQ(toUTF8(rules::strip(s, "aside")), toUTF8(expected)) << c;
  }
}

TEST(TextPattern, WhitespaceClassesFollowTheScriptDefinition) {
  // U+FEFF is white space here, U+0085 is not.
  EXPECT_TRUE(rules::rx("^\\s$").find(std::u16string_view(u"\uFEFF")));
  EXPECT_FALSE(rules::rx("\\s").find(std::u16string_view(u"\u0085")));
  EXPECT_TRUE(rules::rx("^\\S$").find(std::u16string_view(u"\u0085")));
  EXPECT_TRUE(rules::rx("^[,\\s]+$").find(std::u16string_view(u", \u3000,")));
  EXPECT_TRUE(rules::isScriptWhitespace(U'\uFEFF'));
  EXPECT_FALSE(rules::isScriptWhitespace(U'\u0085'));
}

}  // namespace
