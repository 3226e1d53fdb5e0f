#include "features/sensing/NativeCalendarSources.h"

#include <system_error>

#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONValue.h"

namespace kw {

std::vector<std::filesystem::path> NativeCalendarSources::load(const std::filesystem::path& file) {
  std::error_code error;
  // Only ever replaced whole, so a second name on the file does no harm.
  const std::optional<std::string> bytes = readCheckedFile(file, maxFileBytes, error, HardLinks::accept);
  if (!bytes) return {};
  const std::optional<JSONValue> record = tryParseJSON(*bytes);
  const JSONValue::Array* list = record ? record->find("sources") ? record->find("sources")->array() : nullptr : nullptr;
  if (!list) return {};
  std::vector<std::filesystem::path> sources;
  for (const JSONValue& element : *list) {
    const std::string* path = element.string();
    // Only absolute paths were ever kept; anything else is not ours.
    if (!path || path->empty() || (*path)[0] != '/') return {};
    sources.emplace_back(*path);
  }
  return sources;
}

void NativeCalendarSources::save(const std::filesystem::path& file, const std::vector<std::filesystem::path>& sources) {
  createPrivateDirectories(folderOf(file));
  JSONValue::Array list;
  for (const auto& source : sources) list.emplace_back(source.string());
  atomicWrite(file, writeJSON(JSONValue::object({{"sources", JSONValue(std::move(list))}})));
}

}  // namespace kw
