#include "support/text/Whitespace.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text/Text.h"

using namespace kw::text;

namespace {

TEST(Whitespace, SetsDifferWhereTheirDefinitionsDo) {
  struct Case {
    char32_t c;
    bool ws, wsnl, white;
  };
  const Case cases[] = {
      {U' ', true, true, true},       {U'\t', true, true, true},        {U'\n', false, true, true},
      {U'\r', false, true, true},     {U'\u000B', false, true, true},   {U'\u0085', false, true, true},
      {U'\u00A0', true, true, true},  {U'\u3000', true, true, true},    {U'\u2028', false, true, true},
      {U'\u2029', false, true, true}, {U'\u200B', false, false, false}, {U'\uFEFF', false, false, false},
      {U'\u1680', true, true, true},  {U'a', false, false, false},      {U'\u180E', false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isWhitespace(c.c), c.ws) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isWhitespaceOrNewline(c.c), c.wsnl) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isUnicodeWhiteSpace(c.c), c.white) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(Whitespace, TrimsScalarsAtBothEnds) {
  EXPECT_EQ(trimWhitespacesAndNewlines("\u3000 \n x y \u2028\r\n"), "x y");
  EXPECT_EQ(trimWhitespaces("\t x \n"), "x \n");
  EXPECT_EQ(trimWhitespacesAndNewlines(" \n\u00A0"), "");
  EXPECT_EQ(trimWhitespacesAndNewlines(""), "");
  // Ill-formed bytes are kept, never cut in half.
  EXPECT_EQ(trimWhitespacesAndNewlines(" \xE4\xBD \x80 "), "\xE4\xBD \x80");
  EXPECT_EQ(trimWhitespacesAndNewlines("\u4F60 "), "\u4F60");
  EXPECT_TRUE(consistsOf(" \t", isWhitespace));
  EXPECT_FALSE(consistsOf(" x", isWhitespace));
}

}  // namespace
