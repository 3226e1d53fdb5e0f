#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace {

using kw::JSONRecordError;
using kw::JSONRecordReader;
using Kind = JSONRecordError::Kind;

const char* kDocument = R"({
  "name": "Brannock", "blank": null, "count": 3, "ratio": 0.5, "flag": true,
  "spacing": {"titlebar": 28, "empty": null},
  "items": [{"x": "a"}, {"x": 1}],
  "tags": ["a", 2], "levels": [1, "2"], "labels": {"one": "1", "two": 2},
  "whole": 30.0, "half": 30.5, "huge": 9223372036854775808, "exact": 9007199254740993,
  "floor": -9223372036854775808, "far": 1e300
})";

struct Failure {
  Kind kind;
  std::string path;
  std::string message;
};

Failure failureOf(const std::function<void(const JSONRecordReader&)>& read) {
  kw::JSONValue document = kw::parseJSON(kDocument);
  try {
    read(JSONRecordReader(document, ""));
  } catch (const JSONRecordError& e) {
    return {e.kind(), e.path(), e.what()};
  }
  ADD_FAILURE() << "read without an error";
  return {};
}

TEST(JSONRecordReader, FailuresNameTheirKindAndThePathOfTheValue) {
  struct Case {
    const char* what;
    std::function<void(const JSONRecordReader&)> read;
    Kind kind;
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"absent", [](const JSONRecordReader& r) { r.string("nickname"); }, Kind::keyNotFound, "nickname",
       "No value for the key \"nickname\" at the top level."},
      {"absent nested", [](const JSONRecordReader& r) { r.object("spacing").number("gap"); }, Kind::keyNotFound,
       "spacing.gap", "No value for the key \"gap\" at spacing."},
      {"null", [](const JSONRecordReader& r) { r.string("blank"); }, Kind::valueNotFound, "blank",
       "Expected a string at blank but found null."},
      {"null record", [](const JSONRecordReader& r) { r.object("spacing").object("empty"); }, Kind::valueNotFound,
       "spacing.empty", "Expected an object at spacing.empty but found null."},
      {"null through a custom read", [](const JSONRecordReader& r) { r.field("blank", kw::readJSONBool); },
       Kind::valueNotFound, "blank", "Expected a value at blank but found null."},
      {"other kind", [](const JSONRecordReader& r) { r.boolean("count"); }, Kind::typeMismatch, "count",
       "Expected a bool at count but found a number."},
      {"optional of another kind", [](const JSONRecordReader& r) { r.optionalNumber("name"); }, Kind::typeMismatch,
       "name", "Expected a number at name but found a string."},
      {"array element", [](const JSONRecordReader& r) { r.strings("tags"); }, Kind::typeMismatch, "tags[1]",
       "Expected a string at tags[1] but found a number."},
      {"number list element", [](const JSONRecordReader& r) { r.numbers("levels"); }, Kind::typeMismatch, "levels[1]",
       "Expected a number at levels[1] but found a string."},
      {"map member", [](const JSONRecordReader& r) { r.stringMap("labels"); }, Kind::typeMismatch, "labels.two",
       "Expected a string at labels.two but found a number."},
      {"record in a list", [](const JSONRecordReader& r) { r.objects("items")[1].string("x"); }, Kind::typeMismatch,
       "items[1].x", "Expected a string at items[1].x but found a number."},
      {"fraction as integer", [](const JSONRecordReader& r) { r.integer("half"); }, Kind::dataCorrupted, "half",
       "Expected a whole number that fits a 64-bit integer at half"},
      {"integer beyond 64 bits", [](const JSONRecordReader& r) { r.integer("huge"); }, Kind::dataCorrupted, "huge",
       "Expected a whole number that fits a 64-bit integer at huge"},
      {"whole double beyond 64 bits", [](const JSONRecordReader& r) { r.integer("far"); }, Kind::dataCorrupted, "far",
       "Expected a whole number that fits a 64-bit integer at far"},
      {"string as integer", [](const JSONRecordReader& r) { r.integer("name"); }, Kind::typeMismatch, "name",
       "Expected an integer at name but found a string."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Failure failure = failureOf(c.read);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.path, c.path);
    EXPECT_EQ(failure.message, c.message);
  }
}

TEST(JSONRecordReader, ReadsDeclaredFieldsAndLeavesOptionalOnesAbsent) {
  kw::JSONValue document = kw::parseJSON(kDocument);
  JSONRecordReader root(document, "");
  EXPECT_EQ(root.string("name"), "Brannock");
  EXPECT_EQ(root.integer("count"), 3);
  EXPECT_EQ(root.integer("whole"), 30);
  EXPECT_EQ(root.integer("exact"), 9007199254740993);
  EXPECT_EQ(root.integer("floor"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(root.number("count"), 3.0);
  EXPECT_TRUE(root.boolean("flag"));
  EXPECT_EQ(root.object("spacing").path(), "spacing");
  EXPECT_EQ(root.object("spacing").number("titlebar"), 28);
  EXPECT_EQ(root.objects("items")[0].string("x"), "a");
  EXPECT_EQ(root.objects("items")[1].path(), "items[1]");
  EXPECT_EQ(root.members("labels").size(), 2u);
  for (const char* key : {"blank", "nickname"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(root.optional(key), nullptr);
    EXPECT_EQ(root.optionalString(key), std::nullopt);
    EXPECT_EQ(root.optionalNumbers(key), std::nullopt);
    EXPECT_EQ(root.optionalStringMap(key), std::nullopt);
  }
}

TEST(JSONRecordReader, OnlyAnObjectIsARecord) {
  for (const char* json : {"[]", "\"Brannock\"", "null"}) {
    SCOPED_TRACE(json);
    kw::JSONValue value = kw::parseJSON(json);
    try {
      JSONRecordReader reader(value, "");
      ADD_FAILURE() << "read a record";
    } catch (const JSONRecordError& e) {
      EXPECT_EQ(e.path(), "");
      EXPECT_NE(std::string(e.what()).find("Expected an object at the top level"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
