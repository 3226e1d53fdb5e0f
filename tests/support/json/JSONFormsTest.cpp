#include <gtest/gtest.h>

#include "support/json/JSON.h"

namespace {

using kw::JSONReadOptions;
using kw::JSONValue;

std::string roundTrip(std::string_view text) {
  kw::JSONWriteOptions keep;
  keep.keepNumberForms = true;
  return kw::writeJSON(kw::parseJSON(text, JSONReadOptions::strict(127)), keep);
}

TEST(JSONForms, NumbersKeepTheFormTheyWereReadIn) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"1", "1"},
      {"-7", "-7"},
      {"1.0", "1.0"},
      {"1.50", "1.5"},
      {"1e2", "100.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"9223372036854775808", "9223372036854775808"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"1e16", "1e16"},
      {"1e15", "1000000000000000.0"},
      {"0.0001", "0.0001"},
      {"0.00001", "0.00001"},
      {"1e-6", "1e-6"},
      {"-1.25e-7", "-1.25e-7"},
      {"123.456", "123.456"},
      {"-0.0", "-0.0"},
      {"-0", "-0.0"},
      {"0e5", "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
}

TEST(JSONForms, RepeatedKeysAreRefusedExceptUnderNamedKeys) {
  JSONReadOptions options = JSONReadOptions::strict(127);
  options.lastKeyWinsUnder = {"free"};
  auto v = kw::parseJSON(R"({"free":{"a":1,"b":[{"a":1,"a":2}],"a":3},"x":1})", options);
  EXPECT_EQ(kw::writeJSON(v), R"({"free":{"a":3,"b":[{"a":2}]},"x":1})");
  EXPECT_FALSE(kw::tryParseJSON(R"({"free":1,"free":2})", options));
  EXPECT_FALSE(kw::tryParseJSON(R"({"other":{"a":1,"a":2}})", options));
  EXPECT_FALSE(kw::tryParseJSON(R"([{"free":1},{"a":1,"a":2}])", options));
}

TEST(JSONForms, LoneSurrogateEscapesAreRefused) {
  for (const char* text : {R"("\udc00")", R"("a\udfffb")", R"({"\udc00":1})", R"("\ud800")"})
    EXPECT_FALSE(kw::tryParseJSON(text).has_value()) << text;
  EXPECT_EQ(*kw::parseJSON(R"("\ud83d\ude00")").string(), "\U0001F600");
}

}  // namespace
