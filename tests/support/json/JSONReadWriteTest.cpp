#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/json/JSON.h"

using kw::JSONValue;

TEST(JSONRead, RefusesMalformedInput) {
  const char* bad[] = {
      "",       "   ", "{",  "[1,]",        "{\"a\":1,}", "1 2",      "nul",     "NaN", "Infinity", "1e400",
      "-1e400", "01",  "1.", "\"\\ud800\"", "\"\xff\"",   "\"\xc3\"", "{\"a\"}", "'a'", "[1]x",
  };
  for (auto* text : bad) EXPECT_FALSE(kw::tryParseJSON(text)) << text;
}

TEST(JSONRead, OutOfRangeLiteralsUnderflowOnlyWhenTiny) {
  // Whether an out-of-range literal is tiny (zero) or huge (refused) depends
  // on where its first significant digit stands, not on its exponent's sign.
  const std::string zeros(400, '0');
  EXPECT_FALSE(kw::tryParseJSON("1" + zeros + "e-5"));
  EXPECT_FALSE(kw::tryParseJSON("-1" + zeros + ".5e-3"));
  auto tiny = kw::tryParseJSON("0." + zeros + "1");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(*tiny, JSONValue(0.0));
  auto negativeTiny = kw::tryParseJSON("-0.0001e-400");
  ASSERT_TRUE(negativeTiny);
  EXPECT_TRUE(std::signbit(*negativeTiny->number()));
  EXPECT_FALSE(kw::tryParseJSON("0.001e99999999999999999999"));
  EXPECT_TRUE(kw::tryParseJSON("1000e-99999999999999999999"));
}

TEST(JSONRead, AcceptsEdgeForms) {
  struct Case {
    const char* text;
    JSONValue value;
  } cases[] = {
      {" 1 ", JSONValue(1.0)},
      {"1e-400", JSONValue(0.0)},
      {"-0", JSONValue(-0.0)},
      {"\"\\u00e9\\/\"", JSONValue("\u00e9/")},
      {"\"\\ud83d\\ude00\"", JSONValue("\U0001F600")},
      {"[]", JSONValue(JSONValue::Array{})},
      {"{\"a\":1,\"a\":2}", JSONValue::object({{"a", 2}})},
  };
  for (auto& c : cases) {
    auto v = kw::tryParseJSON(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
}

TEST(JSONRead, StrictModeKeepsFormsAndRefusesDuplicatesAndDepth) {
  auto strict = kw::JSONReadOptions::strict(127);
  EXPECT_FALSE(kw::tryParseJSON(R"({"a":1,"a":1})", strict));
  EXPECT_FALSE(kw::tryParseJSON(R"({"a":{"b":1,"b":2}})", strict));
  std::string deep127(127, '['), deep128(128, '[');
  deep127 += std::string(127, ']');
  deep128 += std::string(128, ']');
  EXPECT_TRUE(kw::tryParseJSON(deep127, strict));
  EXPECT_FALSE(kw::tryParseJSON(deep128, strict));

  auto v = kw::parseJSON(R"([1, 1.0, 1e0, 18446744073709551616, -9223372036854775808])", strict);
  auto& a = v.values();
  EXPECT_EQ(a[0].numberPayload()->form, kw::JSONNumberForm::integer);
  EXPECT_EQ(a[1].numberPayload()->form, kw::JSONNumberForm::fraction);
  EXPECT_EQ(a[2].numberPayload()->form, kw::JSONNumberForm::fraction);
  EXPECT_EQ(a[3].numberPayload()->form, kw::JSONNumberForm::bigInteger);
  EXPECT_EQ(a[4].numberPayload()->exact, std::numeric_limits<std::int64_t>::min());
}

TEST(JSONWrite, NumbersStringsAndKeyOrder) {
  struct Case {
    JSONValue value;
    const char* json;
  } cases[] = {
      {JSONValue(3.0), "3"},
      {JSONValue(-0.0), "0"},
      {JSONValue(0.5), "0.5"},
      {JSONValue(0.1), "0.1"},
      {JSONValue(9007199254740992.0), "9007199254740992"},
      {JSONValue(1e300), "1e+300"},
      {JSONValue(std::int64_t{1} << 60), "1152921504606846976"},
      {JSONValue("a/b\"\n\x01"), R"("a/b\"\n\u0001")"},
      {JSONValue::object({{"b", 1}, {"a", JSONValue::array({true, nullptr})}, {"\u00e9", 0}}),
       "{\"a\":[true,null],\"b\":1,\"\u00e9\":0}"},
  };
  for (auto& c : cases) EXPECT_EQ(kw::writeJSON(c.value), c.json);
  EXPECT_EQ(kw::writeJSON(JSONValue("a/b"), {.escapeSlash = true}), R"("a\/b")");
  EXPECT_THROW(kw::writeJSON(JSONValue(std::numeric_limits<double>::infinity())), kw::JSONError);
  EXPECT_THROW(kw::writeJSON(JSONValue::array({std::nan("")})), kw::JSONError);
}

TEST(JSONWrite, EveryControlCharacterIsEscapedAndReadsBack) {
  for (int c = 0; c < 0x20; ++c) {
    const std::string text = "a" + std::string(1, static_cast<char>(c)) + "b";
    const std::string json = kw::writeJSON(JSONValue(text));
    SCOPED_TRACE(json);
    for (char byte : json) EXPECT_GE(static_cast<unsigned char>(byte), 0x20u);
    EXPECT_EQ(kw::parseJSON(json), JSONValue(text));
  }
}

TEST(JSONWrite, RoundTripsShortestDoubles) {
  for (double d : {0.1, 1.0 / 3, 2.5e-308, 123456789.125, -1e21, 5e-324}) {
    auto text = kw::writeJSON(JSONValue(d));
    EXPECT_EQ(kw::parseJSON(text).number(), d) << text;
  }
}

TEST(JSONWrite, StreamWriterKeepsGivenOrder) {
  kw::JSONStreamWriter w;
  w.beginObject()
      .key("z")
      .integer(1)
      .key("a")
      .beginArray()
      .string("x")
      .null()
      .endArray()
      .key("m")
      .beginObject()
      .endObject()
      .endObject();
  EXPECT_EQ(w.str(), R"({"z":1,"a":["x",null],"m":{}})");
  kw::JSONStreamWriter p({.pretty = true});
  p.beginObject().key("a").integer(1).key("b").beginArray().endArray().endObject();
  EXPECT_EQ(p.str(), "{\n  \"a\": 1,\n  \"b\": []\n}");
}
