#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kw {

// Whether the one-time notice that foreground applications and window
// titles are recorded has been shown for this profile, and when. Kept as
// {"shownAt": milliseconds since 1970} in "foreground-notice.json" of the
// profile's "native-client" folder; once shown it is never due again.
struct NativeForegroundNotice {
  std::optional<std::int64_t> shownAt;

  static constexpr const char* fileName = "foreground-notice.json";
  // Larger files are not read.
  static constexpr std::size_t maxFileBytes = 4096;

  // The notice kept in `file`. Never fails: a missing, unreadable or
  // oversized file, a symbolic link, or content that is not the record
  // reads as a notice never shown.
  static NativeForegroundNotice read(const std::filesystem::path& file) noexcept;

  // Writes the record whole (a private 0600 file, replaced by rename),
  // creating the folder when missing. Throws the file system's error.
  void save(const std::filesystem::path& file) const;

  friend bool operator==(const NativeForegroundNotice&, const NativeForegroundNotice&) = default;
};

}  // namespace kw
