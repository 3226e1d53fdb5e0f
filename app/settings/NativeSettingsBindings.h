#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/navigation/NativeSettingsRow.h"
#include "support/json/JSONValue.h"

namespace kw {

// How every control of the settings window reads and writes the settings
// document. A read takes the value only when it has exactly the expected
// JSON type and otherwise gives the control's default: a number stored as
// text, a 0 or 1 stored for a flag and settings not loaded yet all read as
// the default, and nothing is converted. A write is one patch holding only
// the changed entry (a section carries only its changed member), the value
// exactly as the control produced it; merging it is the store's work.
namespace NativeSettingsBindings {

std::string text(const JSONValue& settings, std::string_view key, std::string_view fallback);
bool flag(const JSONValue& settings, std::string_view key, bool fallback);
double number(const JSONValue& settings, std::string_view key, double fallback);
bool nestedFlag(const JSONValue& settings, std::string_view section, std::string_view key, bool fallback);
std::string nestedText(const JSONValue& settings, std::string_view section, std::string_view key,
                       std::string_view fallback);
double nestedNumber(const JSONValue& settings, std::string_view section, std::string_view key, double fallback);
// A switch row keyed by its row: the row id is the top-level key.
bool toggle(const JSONValue& settings, NativeSettingsRow row, bool fallback);

// {key: value}
JSONValue::Object patch(std::string_view key, JSONValue value);
// {section: {key: value}}
JSONValue::Object nestedPatch(std::string_view section, std::string_view key, JSONValue value);
// {row id: flag}
JSONValue::Object togglePatch(NativeSettingsRow row, bool value);

}  // namespace NativeSettingsBindings

// The whole part of a stored number, truncated toward zero, for a
// percentage or a count of minutes. Huge values saturate and a value that
// is not a number gives 0, so no stored value can stop the program.
std::int64_t nativeWholePart(double value) noexcept;

// The sidebar badge and the needs-attention counts: the count truncated
// and written in decimal when it is a finite number above 0; none
// otherwise (0, negative, not finite). A huge count saturates.
std::optional<std::string> nativeSettingsCount(double count);

}  // namespace kw
