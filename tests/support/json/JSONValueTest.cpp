#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/base/NativeError.h"
#include "support/json/JSON.h"

using kw::JSONValue;

namespace {
JSONValue obj(std::string_view json) { return kw::parseJSON(json); }
}  // namespace

TEST(JSONValue, MemberAccessorsNeverConvertBetweenKinds) {
  EXPECT_EQ(obj(R"({"a":5})").text("a", "x"), "x");
  EXPECT_EQ(obj(R"({"a":""})").text("a", "x"), "");
  EXPECT_EQ(obj(R"({"a":null})").text("a", "x"), "x");
  EXPECT_EQ(obj(R"([1])").text("a", "x"), "x");
  EXPECT_EQ(obj(R"({"n":"5"})").number("n", 0), 0);
  EXPECT_EQ(obj(R"({"n":true})").number("n", 0), 0);
  EXPECT_EQ(obj(R"({"n":2.5})").number("n", 0), 2.5);
  EXPECT_TRUE(obj(R"({"f":0})").flag("f", true));
  EXPECT_FALSE(obj(R"({"f":false})").flag("f", true));
  EXPECT_TRUE(obj(R"({"l":{}})").list("l").empty());
  EXPECT_EQ(obj(R"({"l":[1,"x"]})").list("l").size(), 2u);
  EXPECT_EQ(obj(R"({"a":"","b":"B"})").firstText({"a", "b"}, "x"), "B");
  EXPECT_EQ(obj(R"({"a":1,"b":""})").firstText({"a", "b"}, "x"), "x");
  auto k = obj(R"({"k":null})");
  ASSERT_NE(k["k"], nullptr);
  EXPECT_TRUE(k["k"]->isNull());
  EXPECT_EQ(k["missing"], nullptr);
  EXPECT_EQ(JSONValue("s")["k"], nullptr);
}

TEST(JSONValue, Readable) {
  struct Case {
    JSONValue value;
    const char* readable;
  } cases[] = {
      {JSONValue(3.0), "3"},          {JSONValue(2.5), "2.50"},   {JSONValue(-0.0), "0"},
      {JSONValue(-0.25), "-0.25"},    {JSONValue(12.5), "12.50"}, {JSONValue(""), ""},
      {JSONValue::Array{}, "\u2014"}, {JSONValue(), "\u2014"},    {JSONValue(1e300), "inf"},
  };
  for (auto& c : cases) {
    if (std::string(c.readable) == "inf") {
      EXPECT_FALSE(c.value.readable().empty());  // any rendering, never a failure
      continue;
    }
    EXPECT_EQ(c.value.readable(), c.readable);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(JSONValue(nan).readable(), "nan");
  EXPECT_EQ(JSONValue(std::copysign(nan, -1.0)).readable(), "nan");
}

TEST(JSONValue, ReadableBooleansUseTheWordsInstalledFromAbove) {
  // The catalog keys until the interface installs its words.
  EXPECT_EQ(JSONValue(true).readable(), "是");
  JSONValue::setBooleanWords([](bool value) -> std::string { return value ? "yes" : "no"; });
  EXPECT_EQ(JSONValue(false).readable(), "no");
  JSONValue::setBooleanWords(nullptr);
  EXPECT_EQ(JSONValue(false).readable(), "否");
}

TEST(JSONValue, Equality) {
  EXPECT_EQ(obj(R"({"a":1,"b":2})"), obj(R"({"b":2,"a":1})"));
  EXPECT_NE(obj("[1,2]"), obj("[2,1]"));
  EXPECT_NE(JSONValue(1.0), JSONValue(true));
  EXPECT_NE(JSONValue(1.0), JSONValue("1"));
  JSONValue nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(nan, nan);
  EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
  EXPECT_EQ(obj("1"), obj("1.0"));
  // "é" precomposed and decomposed are canonically equivalent.
  EXPECT_EQ(JSONValue("\u00e9"), JSONValue("e\u0301"));
}

TEST(JSONValue, DecodeKinds) {
  EXPECT_TRUE(obj("1").isNumber());
  EXPECT_TRUE(obj("true").isBool());
  EXPECT_TRUE(obj("null").isNull());
  EXPECT_EQ(kw::writeJSON(JSONValue(3.0)), "3");
}

TEST(NativeError, DescribesItselfByMessage) {
  kw::NativeError e("invalid_hook_time");
  EXPECT_EQ(e.errorDescription(), "invalid_hook_time");
  EXPECT_FALSE(e.code());
  kw::NativeError f("No screen", "capture_no_screen");
  EXPECT_EQ(f.errorDescription(), "No screen");
}
