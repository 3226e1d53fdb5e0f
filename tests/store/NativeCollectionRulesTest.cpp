#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/NativeCollectionRules.h"
#include "support/json/JSON.h"
#include "support/preferences/NativeClientPreferences.h"

namespace kw::testing {
namespace {

using Object = JSONValue::Object;
using Rules = NativeCollectionRules;

Object object(const std::string& json) { return parseJSON(json).dictionary(); }

TEST(CollectionRules, SplitSendsEachEntryToTheOwnersOfItsKey) {
  const auto parts =
      Rules::split(object(R"({"uiLanguage":"en-US","quietUntil":null,"unowned":1})"), NativeClientPreferences::keys());
  EXPECT_EQ(JSONValue(parts.backend), parseJSON(R"({"uiLanguage":"en-US"})"));
  EXPECT_EQ(JSONValue(parts.local), parseJSON(R"({"quietUntil":null})"));
}

TEST(CollectionRules, PreferenceMergeGoesOneLevelDeep) {
  struct Case {
    const char* stored;
    const char* incoming;
    const char* merged;
  } cases[] = {
      {R"({"debug":{"a":1,"b":2}})", R"({"debug":{"b":3}})", R"({"debug":{"a":1,"b":3}})"},
      // Members that are objects are replaced whole.
      {R"({"debug":{"a":{"k":1}}})", R"({"debug":{"a":{"m":2}}})", R"({"debug":{"a":{"m":2}}})"},
      {R"({"scale":{"x":1}})", R"({"scale":1.5})", R"({"scale":1.5})"},
      {R"({"debug":{"a":1}})", R"({"debug":null})", R"({"debug":null})"},
      {R"({"scale":1})", R"({"debug":{"a":1}})", R"({"debug":{"a":1},"scale":1})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JSONValue(Rules::mergePreferences(object(c.stored), object(c.incoming))), parseJSON(c.merged))
        << c.stored << " + " << c.incoming;
  }
}

TEST(CollectionRules, OverwriteReplacesObjectsWhole) {
  EXPECT_EQ(JSONValue(Rules::overwrite(object(R"({"modelRouting":{"chat":{}},"keep":1})"),
                                       object(R"({"modelRouting":{"summary":{}}})"))),
            parseJSON(R"({"modelRouting":{"summary":{}},"keep":1})"));
}

TEST(CollectionRules, WorkspacesOrderLongestRootFirstAndKeepTiesInListOrder) {
  const std::vector<JSONValue> candidates{
      parseJSON(R"({"id":"none"})"),
      parseJSON(R"({"id":"root","rootPath":"/work/app"})"),
      parseJSON(R"({"id":"sub","rootPath":"/work/app/server"})"),
      parseJSON(R"({"id":"twin1","rootPath":"/work/abc"})"),
      parseJSON(R"({"id":"number","rootPath":42})"),
      parseJSON(R"({"id":"twin2","rootPath":"/work/xyz"})"),
      // Nine user-perceived characters, though many more bytes and scalars.
      parseJSON(R"({"id":"combining","rootPath":"/work/e\u0301e\u0301e\u0301"})"),
  };
  std::vector<std::string> order;
  for (const JSONValue& candidate : Rules::orderWorkspaces(candidates)) order.push_back(candidate.text("id", ""));
  EXPECT_EQ(order, (std::vector<std::string>{"sub", "root", "twin1", "twin2", "combining", "none", "number"}));
}

}  // namespace
}  // namespace kw::testing
