#pragma once

#include <string_view>

#include "support/json/JSONValue.h"

namespace kw::workbench {

// A member read leniently: JSON null when the value is not an object or
// has no such member.
inline const JSONValue& member(const JSONValue& value, std::string_view key) {
  static const JSONValue null;
  const JSONValue* found = value.find(key);
  return found ? *found : null;
}

// The settings' "onboarding"."completedAt": JSON null (a missing member
// included) until onboarding is complete.
inline const JSONValue& onboardingCompletedAt(const JSONValue& settings) {
  return member(member(settings, "onboarding"), "completedAt");
}

}  // namespace kw::workbench
