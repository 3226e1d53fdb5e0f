#include "store/NativeCalendarImportPreferences.h"

#include <system_error>

#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

// An array of calendar ids; none when the value is anything else.
std::optional<std::set<std::string>> idSet(const JSONValue& value) {
  const JSONValue::Array* array = value.array();
  if (!array) return std::nullopt;
  std::set<std::string> ids;
  for (const JSONValue& element : *array) {
    const std::string* id = element.string();
    if (!id) return std::nullopt;
    ids.insert(*id);
  }
  return ids;
}

// An optional member; null counts as absent.
const JSONValue* member(const JSONValue& record, std::string_view key) {
  const JSONValue* value = record.find(key);
  return value && !value->isNull() ? value : nullptr;
}

std::optional<NativeCalendarImportPreferences> decode(const JSONValue& record) {
  if (!record.isObject()) return std::nullopt;
  NativeCalendarImportPreferences saved;
  const JSONValue* enabled = record.find("enabled");
  if (!enabled || !enabled->boolean()) return std::nullopt;
  saved.enabled = *enabled->boolean();
  if (const JSONValue* clearPending = member(record, "clearPending")) {
    if (!clearPending->boolean()) return std::nullopt;
    saved.clearPending = *clearPending->boolean();
  }
  std::optional<std::set<std::string>> included, excluded;
  if (const JSONValue* value = member(record, "included")) {
    if (!(included = idSet(*value))) return std::nullopt;
  }
  if (const JSONValue* value = member(record, "excluded")) {
    if (!(excluded = idSet(*value))) return std::nullopt;
  }
  if (included) {
    saved.included = std::move(*included);
  } else {
    saved.legacyExcluded = excluded ? std::move(*excluded) : std::set<std::string>{};
  }
  return saved;
}

}  // namespace

NativeCalendarImportPreferences NativeCalendarImportPreferences::read(const std::filesystem::path& file) noexcept {
  try {
    std::error_code error;
    // Only ever replaced whole, so a second name on the file does no harm.
    const std::optional<std::string> bytes = readCheckedFile(file, maxFileBytes, error, HardLinks::accept);
    if (!bytes) return {};
    const std::optional<JSONValue> record = tryParseJSON(*bytes);
    if (!record) return {};
    return decode(*record).value_or(NativeCalendarImportPreferences{});
  } catch (...) {
    return {};
  }
}

}  // namespace kw
