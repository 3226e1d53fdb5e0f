#include "support/text/Regex.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/text/Text.h"

using namespace kw::text;

namespace {

TEST(Regex, ReportsAnInvalidPattern) {
  EXPECT_THROW(Regex("a("), RegexError);
  std::string error;
  EXPECT_FALSE(Regex::tryCompile("[z-a]", Regex::none, &error).has_value());
  EXPECT_NE(error.find("[z-a]"), std::string::npos);
  EXPECT_TRUE(Regex::tryCompile("\\p{Han}+").has_value());
}

TEST(Regex, MatchesOnUTF16Offsets) {
  Regex re("(\\p{Han}+)(x)?");
  std::u16string s = toUTF16("\U0001F600ab\u4F60\u597D!");
  auto m = re.firstMatch(s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->span, (RegexSpan{4, 6}));
  EXPECT_EQ(m->group(1), (RegexSpan{4, 6}));
  EXPECT_FALSE(m->group(2).has_value());
  EXPECT_FALSE(m->group(3).has_value());
  EXPECT_EQ(re.groupCount(), 2u);
  // The same span in UTF-8 bytes.
  std::string u8 = toUTF8(s);
  EXPECT_EQ(utf16OffsetToUTF8(u8, m->span.begin), 6u);
  EXPECT_FALSE(re.firstMatch(s, 6).has_value());
}

TEST(Regex, StartOffsetKeepsLookBehindContext) {
  Regex re("(?<![a-z])[0-9]");
  std::u16string s = u"a1 2";
  auto m = re.firstMatch(s, 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->span.begin, 3u);
}

TEST(Regex, AllMatchesAndReplace) {
  Regex re("[0-9]+");
  auto all = re.allMatches(u"a1b22c333");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].span, (RegexSpan{6, 9}));
  EXPECT_EQ(Regex("x*").allMatches(u"ab").size(), 3u);  // empty matches advance
  EXPECT_EQ(Regex("(\\w+)@").replaceAll(std::string_view("me@ you@"), std::string_view("<$1>")), "<me> <you>");
  EXPECT_EQ(re.replaceAll(std::string_view("none"), std::string_view("#")), "none");
}

TEST(Regex, CapturesAsUTF8) {
  auto caps = Regex("(\u4F60)(z)?(\\S+)").captures(std::string_view("  \u4F60\u597D!"));
  ASSERT_TRUE(caps);
  ASSERT_EQ(caps->size(), 4u);
  EXPECT_EQ((*caps)[0], "\u4F60\u597D!");
  EXPECT_FALSE((*caps)[2].has_value());
  EXPECT_EQ((*caps)[3], "\u597D!");
  EXPECT_FALSE(Regex("q").captures(std::string_view("abc")).has_value());
}

TEST(Regex, OptionsChangeMatching) {
  EXPECT_TRUE(Regex("ab", Regex::caseInsensitive).find(std::string_view("xAB")));
  EXPECT_FALSE(Regex("a.b").find(std::string_view("a\nb")));
  EXPECT_TRUE(Regex("a.b", Regex::dotMatchesLineBreaks).find(std::string_view("a\nb")));
  EXPECT_TRUE(Regex("^b", Regex::multiline).find(std::string_view("a\nb")));
  // With unix lines only U+000A ends a line.
  EXPECT_TRUE(Regex("^b", Regex::multiline).find(std::string_view("a\rb")));
  EXPECT_FALSE(Regex("^b", Regex::multiline | Regex::unixLines).find(std::string_view("a\rb")));
  EXPECT_TRUE(Regex("[a-c]+").matchesWhole(std::string_view("abc")));
  EXPECT_FALSE(Regex("[a-c]+").matchesWhole(std::string_view("abcd")));
}

TEST(Regex, OnePatternServesSeveralThreads) {
  const Regex re("(\\d+)-(\\d+)");
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        std::string s = std::to_string(t) + "-" + std::to_string(i);
        if (re.replaceAll(std::string_view(s), std::string_view("$2")) == std::to_string(i)) ++ok[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int n : ok) EXPECT_EQ(n, 500);
}

}  // namespace
