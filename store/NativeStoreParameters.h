#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/json/JSONValue.h"

// How the store's commands read their parameters: a value counts only in
// its own JSON kind. No command turns a number into a string or a string
// into a boolean; a value of another kind is as good as missing.

namespace kw {

inline const JSONValue* parameter(const JSONValue::Object& params, std::string_view key) {
  auto found = params.find(std::string(key));
  return found == params.end() ? nullptr : &found->second;
}

inline std::optional<std::string> stringParameter(const JSONValue::Object& params, std::string_view key) {
  const JSONValue* value = parameter(params, key);
  if (value && value->isString()) return *value->string();
  return std::nullopt;
}

inline std::string stringParameterOr(const JSONValue::Object& params, std::string_view key, std::string fallback = "") {
  return stringParameter(params, key).value_or(std::move(fallback));
}

inline std::optional<bool> booleanParameter(const JSONValue::Object& params, std::string_view key) {
  const JSONValue* value = parameter(params, key);
  return value ? value->boolean() : std::nullopt;
}

}  // namespace kw
