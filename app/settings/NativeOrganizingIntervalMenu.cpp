#include "app/settings/NativeOrganizingIntervalMenu.h"

#include "app/settings/NativeSettingsBindings.h"
#include "support/localization/Localization.h"

namespace kw::NativeOrganizingIntervalMenu {

namespace {

constexpr std::string_view section = "debug";
constexpr std::string_view key = "activityAutoOrganizeIntervalMinutes";

}  // namespace

std::string title() { return L("多久整理一次"); }

std::vector<Option> options() { return {{15, L("每 15 分钟")}, {30, L("每 30 分钟")}}; }

double selection(const JSONValue& settings) {
  return NativeSettingsBindings::nestedNumber(settings, section, key, defaultMinutes);
}

std::optional<double> selectedOption(const JSONValue& settings) {
  const double minutes = selection(settings);
  for (const Option& option : options()) {
    if (option.minutes == minutes) return option.minutes;
  }
  return std::nullopt;
}

JSONValue::Object patch(double minutes) {
  return NativeSettingsBindings::nestedPatch(section, key, JSONValue(minutes));
}

}  // namespace kw::NativeOrganizingIntervalMenu
