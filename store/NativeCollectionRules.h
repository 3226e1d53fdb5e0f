#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// The small fixed rules by which the store splits and merges settings
// objects and orders candidate workspaces.
struct NativeCollectionRules {
  using Object = JSONValue::Object;

  // "uiLanguage", "timeZone", "proactive", "activity", "reflection": the
  // keys the backend's settings document holds.
  static const std::set<std::string, std::less<>>& backendSettingsKeys();

  struct Split {
    Object backend;
    Object local;
  };
  // The entries of `patch` whose key the backend holds, and those whose key
  // is a local preference key, values unchanged. An entry goes to every part
  // whose keys hold it; one in neither part is in neither.
  static Split split(const Object& patch, const std::set<std::string, std::less<>>& localKeys);

  // Merges `incoming` into `stored` one level deep: where both values are
  // objects the incoming members are set over the stored object (members
  // that are objects themselves are replaced whole); any other value
  // replaces the stored one, null included.
  static Object mergePreferences(Object stored, const Object& incoming);

  // Sets every member of `incoming` over `stored`, whatever the values.
  static Object overwrite(Object stored, const Object& incoming);

  // The candidates ordered by the user-perceived length of their "rootPath"
  // (0 when missing or not a string), longest first; equal lengths keep
  // their order. The first is the most specific workspace.
  static std::vector<JSONValue> orderWorkspaces(std::vector<JSONValue> candidates);
};

}  // namespace kw
