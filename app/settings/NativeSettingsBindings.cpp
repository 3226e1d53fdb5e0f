#include "app/settings/NativeSettingsBindings.h"

#include <cmath>
#include <limits>

#include "support/base/Numeric.h"

namespace kw {

namespace NativeSettingsBindings {

namespace {

// The section object, or null when it is missing or the settings are not
// an object yet; the typed accessors give the default on null.
const JSONValue& section(const JSONValue& settings, std::string_view name) {
  static const JSONValue null;
  const JSONValue* found = settings.find(name);
  return found ? *found : null;
}

}  // namespace

std::string text(const JSONValue& settings, std::string_view key, std::string_view fallback) {
  return settings.text(key, fallback);
}

bool flag(const JSONValue& settings, std::string_view key, bool fallback) { return settings.flag(key, fallback); }

double number(const JSONValue& settings, std::string_view key, double fallback) {
  return settings.number(key, fallback);
}

bool nestedFlag(const JSONValue& settings, std::string_view name, std::string_view key, bool fallback) {
  return section(settings, name).flag(key, fallback);
}

std::string nestedText(const JSONValue& settings, std::string_view name, std::string_view key,
                       std::string_view fallback) {
  return section(settings, name).text(key, fallback);
}

double nestedNumber(const JSONValue& settings, std::string_view name, std::string_view key, double fallback) {
  return section(settings, name).number(key, fallback);
}

bool toggle(const JSONValue& settings, NativeSettingsRow row, bool fallback) {
  return settings.flag(rawValue(row), fallback);
}

JSONValue::Object patch(std::string_view key, JSONValue value) {
  JSONValue::Object object;
  object.emplace(std::string(key), std::move(value));
  return object;
}

JSONValue::Object nestedPatch(std::string_view name, std::string_view key, JSONValue value) {
  return patch(name, JSONValue(patch(key, std::move(value))));
}

JSONValue::Object togglePatch(NativeSettingsRow row, bool value) { return patch(rawValue(row), JSONValue(value)); }

}  // namespace NativeSettingsBindings

std::int64_t nativeWholePart(double value) noexcept {
  if (std::isnan(value)) return 0;
  return clampedInt64(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::optional<std::string> nativeSettingsCount(double count) {
  if (!std::isfinite(count) || !(count > 0)) return std::nullopt;
  return std::to_string(nativeWholePart(count));
}

}  // namespace kw
