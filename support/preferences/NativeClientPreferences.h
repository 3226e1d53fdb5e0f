#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The schema of "preferences.json": the settings that live only on this
// machine, plus the two fields product analytics keeps beside them. Only
// static members; there are no instances.
class NativeClientPreferences {
 public:
  using Object = JSONValue::Object;

  NativeClientPreferences() = delete;

  // The twenty local setting keys. A settings patch key in this set goes to
  // the file, every other key goes to the backend.
  static const std::set<std::string, std::less<>>& keys();
  // {"analyticsInstallId", "analyticsLastActiveDay"}
  static const std::set<std::string, std::less<>>& analyticsKeys();

  // Largest file a reader takes; a larger one is ignored.
  static constexpr std::size_t maxFileBytes = 65536;

  // Throws NativeError "invalid_local_preferences" (no code) for a key in
  // neither set or any value that breaks its key's rule. One error for every
  // reason: nothing tells which member failed.
  static void validate(const Object& preferences);

  // The members of the file at `url` whose key is an analytics key, values
  // unchecked; empty when the file is missing, unreadable, too large, not
  // JSON or not an object. Never fails.
  static Object analyticsFields(const std::filesystem::path& url);

  // Merges the analytics members of `fields` into the file at `url`, keeping
  // every other member as it is, and writes the file whole and atomically as
  // a private file. Refuses (false, file untouched) a file that exists but
  // cannot be read, is too large or is not a JSON object. Never fails
  // otherwise.
  static bool saveAnalyticsFields(const Object& fields, const std::filesystem::path& url);

  // The file's members, as the store reads them at start-up: no value when
  // the file is missing, unreadable, larger than `maxFileBytes`, not JSON or
  // not an object. The file is opened without following a symbolic link and
  // must be a regular file; a second hard link to it is fine.
  static std::optional<Object> readObject(const std::filesystem::path& url);
};

}  // namespace kw
