#include "store/NativeForegroundNotice.h"

#include <string>
#include <system_error>

#include "support/base/Numeric.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"

namespace kw {

NativeForegroundNotice NativeForegroundNotice::read(const std::filesystem::path& file) noexcept {
  try {
    std::error_code error;
    // The file is only ever replaced whole by rename, so a second name that
    // a profile copy left on it does no harm.
    const std::optional<std::string> bytes = readCheckedFile(file, maxFileBytes, error, HardLinks::accept);
    if (!bytes) return {};
    const std::optional<JSONValue> record = tryParseJSON(*bytes);
    if (!record || !record->isObject()) return {};
    const JSONValue* shownAt = (*record)["shownAt"];
    if (!shownAt || !shownAt->isNumber()) return {};
    return {exactInt64(*shownAt->number())};
  } catch (...) {
    return {};
  }
}

void NativeForegroundNotice::save(const std::filesystem::path& file) const {
  createPrivateDirectories(file.parent_path());
  JSONValue::Object record;
  if (shownAt) record.emplace("shownAt", *shownAt);
  atomicWrite(file, writeJSON(JSONValue(std::move(record))));
}

}  // namespace kw
