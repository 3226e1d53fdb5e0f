#include "backend/clientrules/TextRules.h"

#include <gtest/gtest.h>

#include "backend/clientrules/ClientRules.h"
#include "support/json/JSON.h"

namespace {

using kw::clientrules::textRules;
namespace rules = kw::clientrules::text;

const std::string kError = R"({"error":"invalid_input"})";

std::string request(std::string_view rule, std::string_view text, std::string_view extra = "") {
  std::string out = R"({"rule":")" + std::string(rule) + R"(","text":)";
  kw::appendJSONString(out, text);
  out += extra;
  out += "}";
  return out;
}

TEST(TextRulesSpeak, WorkedExamples) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"  \n \n  ", ""},
      {"**Hi** there!\n\n1. First item\n2. Second (aside note) item", "Hi there! First item， Second item"},
      {"Wait... what?!", "Wait. what!"},
      {"A (unclosed paren text", "A"},
      {"A) stray", "A) stray"},
      {"a\n\nb", "a。 b"},
      {"a\nb", "a， b"},
      {"Line one\r\n\r\nLine two", "Line one， Line two"},
      {"<b>bold</b> and <br /> line", "and line"},
      {"Hello<br/>world", "Hello<br/ world"},
      {"snake_case_name", "snake case name"},
      {"A -- B == C", "A B C"},
      {"x [1] y 【注】 z （備考） w", "x y z w"},
      {"<intent>wave</intent>Hello.", "Hello."},
      {"See [the docs](https://example.com/a) now", "See the docs now"},
      {"Visit https://example.com/x?y=1 today", "Visit today"},
      {"Great \U0001F600\u2764\uFE0F job \U0001F468\u200D\U0001F469", "Great job"},
      {"Hi <aside>never closed", "Hi never closed"},
      {"<aside class=x>hidden</aside>shown", "hiddenshown"},
      // A list number right after a Chinese character still goes.
      {"\u7B2C1. \u9879", "\u7B2C\u9879"},
      {"a|b", "a，b"},
      // Unclosed tags stay for the next step; the first closing tag ends an element.
      {"<br>a<br>b<i>c</i>d<br>", "a b d"},
      {"<b>x<b>y</b>z</b>w", "z w"},
      {"<Foo>bar</FOO> <my-tag a=1>x</my-tag> y", "y"},
      {"one\n...\ntwo", "one。 two"},
      {"\u3002\uFF0C Hi \u3000", "Hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::speak(c.in), c.out) << c.in;
}

TEST(TextRulesSplit, WorkedExamples) {
  struct Case {
    std::string in, aside, display;
  };
  const Case cases[] = {
      {"<intent>x</intent>Main text <aside> whisper </aside> end", "whisper", "Main text  end"},
      {"<aside>only</aside>", "only", ""},
      {"Plain text only", "", "Plain text only"},
      {"<ASIDE>One</ASIDE> mid <aside>Two</aside>", "One", "mid"},
      {"Hi <aside>never closed", "", "Hi never closed"},
      {"<aside class=x>hidden</aside>shown", "", "<aside class=x>hiddenshown"},
      {"\u0085<aside>\nmulti\nline\n</aside> **kept** ", "multi\nline", "**kept**"},
  };
  for (const auto& c : cases) {
    auto r = rules::split(c.in);
    EXPECT_EQ(r.asideText, c.aside) << c.in;
    EXPECT_EQ(r.displayText, c.display) << c.in;
  }
  EXPECT_EQ(textRules(request("split", "a<aside>b</aside>")), R"({"asideText":"b","displayText":"a"})");
}

TEST(TextRulesReveal, WorkedExamples) {
  struct Case {
    std::string text;
    double progress;
    std::string visible;
  };
  const std::string hello = "Hello, world! Bye.";
  const std::string chinese = "\u4F60\u597D\uFF0C\u4E16\u754C\u3002";
  const Case cases[] = {
      {hello, 0, ""},
      {hello, -1, ""},
      {hello, 0.2, "Hello,"},
      {hello, 0.34, "Hello, world!"},
      {hello, 0.5, "Hello, world!"},
      {hello, 0.99, hello},
      {hello, 1, hello},
      {hello, 7, hello},
      {chinese, 0.2, "\u4F60\u597D\uFF0C"},
      {chinese, 0.5, "\u4F60\u597D\uFF0C"},
      {chinese, 0.99, chinese},
      {"Hi \u4F60\u597D", 0.5, "Hi "},
      {"123 456", 0.5, "123 "},
      {"", 0.5, ""},
      {"", 0, ""},
      // Apostrophes join a word; the white space after a word never shows.
      {"don't stop  now", 0.4, "don't stop"},
      // Grapheme clusters, not scalars: the flag counts once.
      {"\U0001F1E9\U0001F1EA\u4F60\u300B\u2026x", 0.5, "\U0001F1E9\U0001F1EA\u4F60\u300B\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::reveal(c.text, c.progress), c.visible) << c.text << " @" << c.progress;
  // The integer 1 reads as 1.0.
  EXPECT_EQ(textRules(request("reveal", hello, R"(,"progress":1)")), R"({"visible":"Hello, world! Bye."})");
  EXPECT_EQ(textRules(request("reveal", hello, R"(,"progress":2e-1)")), R"({"visible":"Hello,"})");
}

TEST(TextRulesInput, DefectsGiveTheErrorReply) {
  const std::string cases[] = {
      "",
      "null",
      "[]",
      R"({"rule":"speak","text":"x","progress":0.5})",
      R"({"rule":"split","text":"x","progress":0.5})",
      R"({"rule":"reveal","text":"x"})",
      R"({"rule":"shout","text":"x"})",
      R"({"text":"x"})",
      R"({"rule":"speak"})",
      R"({"rule":"speak","text":"x","extra":1})",
      R"({"rule":"speak","text":"x","text":"y"})",
      R"({"rule":"speak","rule":"speak","text":"x"})",
      R"({"rule":"speak","text":null})",
      R"({"rule":"speak","text":5})",
      R"({"rule":"reveal","text":"x","progress":"0.5"})",
      R"({"rule":"reveal","text":"x","progress":1e400})",
      R"({"rule":"speak","text":"x"} x)",
      R"({"rule":"speak","text":"x"},)",
  };
  for (const auto& c : cases) EXPECT_EQ(textRules(c), kError) << c;
  EXPECT_EQ(textRules(" {\"rule\":\"speak\",\"text\":\"ok\"}\n\t "), R"({"text":"ok"})");
}

TEST(TextRulesOutput, EscapesAndIsRepeatable) {
  std::string in = request("split", "\"q\"\\ /\u0001\u00E9");
  std::string out = textRules(in);
  EXPECT_EQ(out, "{\"asideText\":\"\",\"displayText\":\"\\\"q\\\"\\\\ /\\u0001\u00E9\"}");
  EXPECT_EQ(textRules(in), out);
}

}  // namespace
