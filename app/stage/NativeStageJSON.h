#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// Reading the store's documents along a path of object members.
namespace NativeStageJSON {

// The member at the end of the path; none where a step is missing.
inline const kw::JSONValue* at(const kw::JSONValue& value, std::initializer_list<std::string_view> path) {
  const kw::JSONValue* node = &value;
  for (std::string_view key : path) {
    node = node->find(key);
    if (!node) return nullptr;
  }
  return node;
}

// The string at the end of the path; none for a missing or other member.
inline std::optional<std::string> text(const kw::JSONValue& value, std::initializer_list<std::string_view> path) {
  const kw::JSONValue* node = at(value, path);
  if (!node || !node->string()) return std::nullopt;
  return *node->string();
}

// A Bool member, or the fallback when it is missing or of another kind.
inline bool flag(const kw::JSONValue& value, std::string_view key, bool fallback) {
  const kw::JSONValue* node = value.find(key);
  return node && node->boolean() ? *node->boolean() : fallback;
}

}  // namespace NativeStageJSON

}  // namespace kw
