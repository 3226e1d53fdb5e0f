#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend/domainwire/NativeDomainWire.h"
#include "tests/backend/domainwire/DomainFixture.h"

namespace kw {
namespace {

using NativeDomainWire::Rule;
using testing::failureCode;
using testing::json;

struct RuleCase {
  const char* name;
  Rule rule;
  std::vector<std::string> accepted;  // JSON texts
  std::vector<std::string> refused;
};

std::string repeated(const std::string& unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string arrayOf(std::size_t count, const std::string& element) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + element;
  return out + "]";
}

std::string recordOf(std::size_t count) {
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) out += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":1";
  return out + "}";
}

// Each case of the rule language at its edges: what passes just inside a
// bound and what fails just outside it.
TEST(DomainRules, EveryCaseAtItsEdges) {
  const Rule anyText = Rule::text();
  const std::vector<RuleCase> cases = {
      {"nullable", Rule::nullable(Rule::integer()), {"null", "3"}, {"\"3\"", "-1"}},
      {"text", anyText, {"\"\"", "\" \""}, {"null", "1", "[]"}},
      {"choices of strings",
       NativeDomainWire::choices({"ask", "direct"}),
       {"\"ask\"", "\"direct\""},
       {"\"Ask\"", "null", "\"ask \""}},
      {"choices of numbers",
       Rule::choices({JSONValue(1), JSONValue(0.5)}),
       {"1", "1.0", "1e0", "0.5", "5e-1"},
       {"\"1\"", "2", "true", "null"}},
      {"choices compares text canonically",
       NativeDomainWire::choices({"\u00e9"}),
       {"\"e\u0301\"", "\"\u00e9\""},
       {"\"e\""}},
      {"nonEmpty", Rule::nonEmpty(), {"\" \"", "\"x\""}, {"\"\"", "null", "0"}},
      {"number", Rule::number(), {"0", "-1.5", "1e300"}, {"\"1\"", "null", "true"}},
      {"nonNegative", Rule::nonNegative(), {"0", "0.1"}, {"-0.1", "\"1\""}},
      {"integer", Rule::integer(), {"0", "5.0", "9007199254740991"}, {"-1", "0.5", "9007199254740992", "1e300"}},
      {"positiveInteger", Rule::positiveInteger(), {"1", "9007199254740991"}, {"0", "1.5"}},
      {"unitInterval", Rule::unitInterval(), {"0", "1", "0.5"}, {"1.0000001", "-0.1"}},
      {"boolean", Rule::boolean(), {"true", "false"}, {"0", "\"true\"", "null"}},
      {"scalar", Rule::scalar(), {"null", "\"\"", "false", "2.5"}, {"{}", "[]"}},
      {"identifier",
       Rule::identifier(),
       {"\"card_01-A\"", quoted(repeated("a", 128))},
       {"\"card.1\"", "\"card 1\"", "\"caf\u00e9\"", quoted(repeated("a", 129)), "\"\"", "7"}},
      {"recordIdentifier",
       Rule::recordIdentifier(),
       {quoted(repeated("a", 160)), "\"a b\"", quoted(repeated("a", 158) + "\U0001F600")},
       {quoted(repeated("a", 161)), quoted(repeated("a", 159) + "\U0001F600"), "\"a\\tb\"", "\"a\u007fb\"",
        "\"a\u0085b\"", "\"\"", "null"}},
      // The calendar is ICU's Gregorian one, Julian before its switch in
      // October 1582: 1500 was a leap year there, and ten days never were.
      {"day",
       Rule::day(),
       {"\"2024-02-29\"", "\"2000-02-29\"", "\"0001-01-01\"", "\"9999-12-31\"", "\"1500-02-29\""},
       {"\"2023-02-29\"", "\"2024-04-31\"", "\"2024-13-01\"", "\"2024-2-29\"", "\"2024-02-29 \"", "\"2024-02-29\\n\"",
        "\"\uff12\uff10\uff12\uff14-02-29\"", "\"1900-02-29\"", "\"2024-00-10\"", "\"1582-10-10\"", "\"0000-01-01\"",
        "20240229"}},
      {"matterDayTime",
       Rule::matterDayTime(),
       {R"({"kind":"paused","days":2})", R"({"kind":"continued"})", R"({"kind":"paused","days":2.0})"},
       {R"({"kind":"paused","days":1})", R"({"kind":"paused"})", R"({"kind":"continued","days":2})",
        R"({"kind":"paused","days":2.5})", R"({"kind":"Paused","days":2})", "null"}},
      {"object with optional members only",
       Rule::object({}, {{"a", anyText}}),
       {"{}", R"({"a":""})"},
       {R"({"b":""})", R"({"a":null})", "[]"}},
      {"object: required, optional, nullable optional",
       Rule::object({{"id", Rule::identifier()}}, {{"note", anyText}, {"when", Rule::nullable(Rule::number())}}),
       {R"({"id":"x"})", R"({"id":"x","note":"n","when":null})", R"({"id":"x","when":3})"},
       {R"({"note":"n"})", R"({"id":"x","note":null})", R"({"id":"x","stray":1})", R"({"id":null})"}},
      {"a name in both maps is required",
       Rule::object({{"a", Rule::integer()}}, {{"a", Rule::nullable(Rule::integer())}}),
       {R"({"a":1})"},
       {"{}", R"({"a":null})"}},
      {"array holds at most 10000 elements",
       Rule::array(Rule::integer()),
       {"[]", arrayOf(10000, "1")},
       {arrayOf(10001, "1"), "[1,-1]", "{}"}},
      {"record holds at most 10000 members",
       Rule::record(Rule::nonNegative()),
       {"{}", recordOf(10000)},
       {recordOf(10001), R"({"a":-1})", "[]"}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& text : c.accepted) EXPECT_TRUE(c.rule.accepts(json(text))) << text;
    for (const std::string& text : c.refused) EXPECT_FALSE(c.rule.accepts(json(text))) << text;
  }
}

// An array over the limit is refused before its elements are looked at, so
// a bad element there does not matter; an object has no limit of its own.
TEST(DomainRules, ContainerLimitsComeFirst) {
  const std::string big = "[" + repeated("1,", 10000) + "1]";
  EXPECT_FALSE(Rule::array(Rule::text()).accepts(json(big)));
  Rule::Fields many;
  for (int i = 0; i < 10001; ++i) many.emplace("m" + std::to_string(i), Rule::integer());
  EXPECT_TRUE(Rule::object(many).accepts(json(recordOf(10001))));
}

// A rule that expects a string refuses a container at once, however deep it
// nests: evaluation never goes deeper than the rule tree.
TEST(DomainRules, DeepAnswersStopAtTheRulesDepth) {
  const std::string deep = repeated("[", 400) + repeated("]", 400);
  EXPECT_FALSE(Rule::object({{"a", Rule::text()}}).accepts(json(R"({"a":)" + deep + "}")));
}

TEST(DomainRules, ExactTestsMemberNamesOnly) {
  auto exact = [](const std::string& text) {
    return failureCode([&] { NativeDomainWire::exact(json(text), {"id"}, {"note"}); });
  };
  EXPECT_EQ(exact(R"({"id":[1,{"x":null}]})"), "");
  EXPECT_EQ(exact(R"({"id":null,"note":5})"), "");
  for (const char* refused : {R"({"id":1,"note":2,"third":3})", R"({"note":2})", "[]", "null", "\"id\""}) {
    EXPECT_EQ(exact(refused), "invalid_domain_response") << refused;
  }
}

TEST(DomainRules, ActivityDayIsTheDayRule) {
  for (const char* day : {"2024-02-29", "1999-12-31"}) {
    EXPECT_TRUE(NativeDomainWire::isDay(day));
    EXPECT_EQ(failureCode([&] { NativeDomainWire::activityDay(day); }), "") << day;
  }
  for (const char* day : {"2023-02-29", "2024-02-30", "24-02-29", "2024-02-29T00:00", ""}) {
    EXPECT_FALSE(NativeDomainWire::isDay(day));
    EXPECT_EQ(failureCode([&] { NativeDomainWire::activityDay(day); }), "invalid_activity_query") << day;
  }
}

// Named and shared rules are evaluated from many threads at once; each
// thread's day test uses its own formatter.
TEST(DomainRules, EvaluationIsSafeOnManyThreads) {
  const Rule rule = Rule::array(Rule::object({{"day", Rule::day()}, {"n", Rule::integer()}}));
  const JSONValue good = json(R"([{"day":"2024-02-29","n":1},{"day":"2000-02-29","n":2}])");
  const JSONValue bad = json(R"([{"day":"2023-02-29","n":1}])");
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (!rule.accepts(good) || rule.accepts(bad)) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : failures) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace kw
