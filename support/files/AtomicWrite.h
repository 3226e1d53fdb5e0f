#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "support/files/FileCalls.h"

namespace kw {

// The failure of an atomic write, naming the step that failed so that a
// caller can tell "could not create the file" from "could not put it in
// place" from the rest.
class AtomicWriteError : public std::system_error {
 public:
  enum class Step { create, write, sync, close, rename, syncFolder };
  AtomicWriteError(int error, Step step, const std::string& what)
      : std::system_error(error, std::generic_category(), what), step_(step) {}
  Step step() const noexcept { return step_; }

 private:
  Step step_;
};

// Replaces the file at `destination` with `bytes` so that a reader, or the
// next start after a crash, sees either the old content or the new one,
// never a mixture. A temporary file is created beside the destination (mode
// 0600, exclusively, so nothing planted there is written through), written,
// forced to storage and renamed over the destination, and the folder is
// forced to storage so that the rename itself survives a power loss. The
// result is a private file (0600). The folder must exist.
//
// Throws AtomicWriteError; on a failure before the rename the destination is
// untouched, and the temporary file is removed in every case. A failure of
// the last step (syncFolder) comes after the new content is in place.
// Every file call goes through `calls`.
void atomicWrite(const std::filesystem::path& destination, std::string_view bytes,
                 FileCalls& calls = FileCalls::system());

// The folder holding `file`: its parent, or "." for a bare file name (whose
// empty parent would name no folder at all).
std::filesystem::path folderOf(const std::filesystem::path& file);

// Forces a folder's entries (a rename, a new or removed file) to storage.
// Returns 0 or the errno of the failure.
int syncDirectory(const std::filesystem::path& folder, FileCalls& calls = FileCalls::system()) noexcept;

}  // namespace kw
