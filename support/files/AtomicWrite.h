#pragma once

#include <filesystem>
#include <string_view>

namespace kw {

// Replaces the file at `destination` with `bytes` so that a reader, or the
// next start after a crash, sees either the old content or the new one,
// never a mixture. A temporary file is created beside the destination (mode
// 0600, exclusively, so nothing planted there is written through), written,
// forced to storage and renamed over the destination, and the folder is
// forced to storage so that the rename itself survives a power loss. The
// result is a private file (0600). The folder must exist.
//
// Throws std::system_error; on failure the destination is untouched and the
// temporary file is removed.
void atomicWrite(const std::filesystem::path& destination, std::string_view bytes);

// Forces a folder's entries (a rename, a new or removed file) to storage.
// Returns 0 or the errno of the failure.
int syncDirectory(const std::filesystem::path& folder) noexcept;

}  // namespace kw
