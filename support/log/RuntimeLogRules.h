#pragma once

#include <optional>
#include <string_view>

#include "support/json/JSONValue.h"

// The record format shared by the runtime log's writer and its readers: the
// level table, the allow-list of fields with their value rules, and the test
// of one record read back.
namespace kw::runtimelog {

// The "level" number of a level name: debug 20, info 30, warn 40, error 50.
// Nothing else is a level ("warning", "INFO").
std::optional<int> levelNumber(std::string_view name) noexcept;

// 1 to `maxLength` characters, each an ASCII letter, digit, "_", ".", ":" or
// "-". A line feed is never among them.
bool isSymbolText(std::string_view text, std::size_t maxLength) noexcept;

// 1 to 128 bytes, each an ASCII letter, digit, "-" or "_".
bool isSafeID(std::string_view text) noexcept;

// True when the field `key` is on the allow-list and `value` passes its rule.
// A field is kept whole or dropped: values are never changed.
bool fieldSurvives(std::string_view key, const JSONValue& value);

// The fields that survive.
JSONValue::Object cleanFields(const JSONValue::Object& fields);

// True when `entry` is a record as the log writes it, of source `source`,
// with every member but "time", "source", "level" and "levelLabel" on the
// allow-list with a good value.
bool isValidEntry(const JSONValue& entry, std::string_view source);

}  // namespace kw::runtimelog
