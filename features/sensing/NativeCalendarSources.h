#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace kw {

// The iCalendar files and folders the user chose, kept in
// "calendar-sources.json" beside the calendar import's preferences as
// {"sources": [path, ...]}. Private to this user (0600): the paths name the
// user's calendars.
struct NativeCalendarSources {
  // Larger files are not read.
  static constexpr std::size_t maxFileBytes = 1 << 20;

  // The kept choice: none when the file is missing, unreadable, a link,
  // too large or not of the form above.
  static std::vector<std::filesystem::path> load(const std::filesystem::path& file);
  // Replaces the kept choice, making the folder (0700) when it is missing.
  // Throws when it cannot.
  static void save(const std::filesystem::path& file, const std::vector<std::filesystem::path>& sources);
};

}  // namespace kw
