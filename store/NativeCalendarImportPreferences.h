#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace kw {

// What the calendar import saved about itself: whether it runs, the
// calendars the user included, and whether the backend's copy still has to
// be cleared. The calendar import controller starts from this record. An
// earlier form of the file listed the calendars left out instead; such a
// file keeps its exclusions in `legacyExcluded` and includes nothing.
struct NativeCalendarImportPreferences {
  bool enabled = false;
  std::set<std::string> included;
  std::optional<std::set<std::string>> legacyExcluded;
  bool clearPending = false;

  // Larger files are not read.
  static constexpr std::size_t maxFileBytes = 65536;

  // The record kept in `file`. Never fails and reports nothing: a missing,
  // unreadable or oversized file, a symbolic link, or content that does not
  // decode ("enabled" is required; a key of the wrong kind spoils the whole
  // record) reads as nothing saved.
  static NativeCalendarImportPreferences read(const std::filesystem::path& file) noexcept;

  friend bool operator==(const NativeCalendarImportPreferences&, const NativeCalendarImportPreferences&) = default;
};

}  // namespace kw
