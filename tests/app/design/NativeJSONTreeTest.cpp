#include "app/design/NativeJSONTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

using Kind = NativeJSONTreeRow::Kind;

// One row written as "kind:title=text", groups as "group:title>", so a
// whole level compares as one list.
std::vector<std::string> level(const JSONValue& value) {
  std::vector<std::string> out;
  for (const NativeJSONTreeRow& row : nativeJSONTreeRows(value)) {
    switch (row.kind) {
      case Kind::leaf: out.push_back("leaf:" + row.title + "=" + row.text); break;
      case Kind::group: out.push_back("group:" + row.title + ">"); break;
      case Kind::line: out.push_back("line:" + row.text); break;
    }
  }
  return out;
}

struct Case {
  const char* json;
  std::vector<std::string> rows;
};

TEST(NativeJSONTreeTest, oneLevelOfEachShape) {
  NativeLocalization::setLanguage("zh-CN");
  const std::vector<Case> cases = {
      {"{}", {"line:—"}},
      {"[]", {"line:—"}},
      {"null", {"line:—"}},
      {R"("abc")", {"line:abc"}},
      {"3.0", {"line:3"}},
      {"2.5", {"line:2.50"}},
      {"true", {"line:是"}},
      {R"({"b": 1, "a": 2})", {"leaf:a=2", "leaf:b=1"}},
      {R"({"a": 1, "B": 2})", {"leaf:B=2", "leaf:a=1"}},
      {R"({"a": {}, "b": [], "c": {"x": 1}, "d": [0]})", {"leaf:a=—", "leaf:b=—", "group:c>", "group:d>"}},
      {R"([{"name": "x"}, 5, {"title": "", "id": "k"}])", {"group:x>", "group:2>", "group:k>"}},
      {R"([{"title": 7, "name": "n"}, {"title": 7}, {"summary": "s", "id": "i"}])", {"group:n>", "group:2>", "group:s>"}},
      // A key written decomposed sorts where its composed form does: "e"
      // and U+0301 come before "f" as written, but "é" (U+00E9) after it.
      {"{\"f\": 1, \"e\\u0301\": 2, \"e\": 3}", {"leaf:e=3", "leaf:f=1", "leaf:e\xcc\x81=2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(level(parseJSON(c.json)), c.rows) << c.json;
}

TEST(NativeJSONTreeTest, groupsOpenToTheirOwnLevelAndScalarsInAnArrayToALine) {
  const JSONValue value = parseJSON(R"({"a": {"x": 1}, "list": [true, {"id": "k", "n": 2.25}]})");
  const auto rows = nativeJSONTreeRows(value);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "a");
  EXPECT_EQ(level(*rows[0].child), (std::vector<std::string>{"leaf:x=1"}));
  const auto elements = nativeJSONTreeRows(*rows[1].child);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].id, "0");
  EXPECT_EQ(elements[1].id, "1");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(level(*elements[0].child), (std::vector<std::string>{"line:是"}));
  EXPECT_EQ(level(*elements[1].child), (std::vector<std::string>{"leaf:id=k", "leaf:n=2.25"}));
}

TEST(NativeJSONTreeTest, yesAndNoFollowTheInterfaceLanguageAtEachBuild) {
  const JSONValue value = parseJSON(R"({"on": true, "off": false})");
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(level(value), (std::vector<std::string>{"leaf:off=No", "leaf:on=Yes"}));
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(level(value), (std::vector<std::string>{"leaf:off=否", "leaf:on=是"}));
}

}  // namespace

}  // namespace kw
