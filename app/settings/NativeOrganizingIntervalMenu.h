#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// How often the observed activity is organised on its own: every 15 or
// every 30 minutes, a radio group over the local preference
// "debug.activityAutoOrganizeIntervalMinutes" (15 when unset or not a
// number). A stored value that matches neither option selects none and is
// left as it is until the user chooses.
namespace NativeOrganizingIntervalMenu {

inline constexpr double defaultMinutes = 15;

struct Option {
  double minutes = 0;
  std::string label;
  friend bool operator==(const Option&, const Option&) = default;
};

// "多久整理一次"
std::string title();
// The two options in order, labels in the interface language.
std::vector<Option> options();
// The stored interval, or 15.
double selection(const JSONValue& settings);
// The option the stored value selects; none for any other value.
std::optional<double> selectedOption(const JSONValue& settings);
// {"debug": {"activityAutoOrganizeIntervalMinutes": minutes}}
JSONValue::Object patch(double minutes);

}  // namespace NativeOrganizingIntervalMenu

}  // namespace kw
