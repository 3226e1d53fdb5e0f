#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "support/files/FileCalls.h"
#include "support/files/UniqueFd.h"

namespace kw {

// Files that another program could swap under us (a link planted in a
// profile folder, a second name for one of our files) are opened through
// these. The open never follows a final symbolic link and never blocks on a
// FIFO, and the opened object must be a regular file with exactly one link
// (unless the caller accepts hard links, below).
//
// Refusals carry these errors: ELOOP for a symbolic link, EINVAL for anything
// that is not a regular file, EMLINK for a file with a second hard link,
// EFBIG for a file over the caller's size cap.

// Whether a file with a second name is refused. Files that we only ever
// replace whole by rename may accept one: a tool that hard-links copies of a
// profile leaves them so, and writing never goes through the link.
enum class HardLinks { refuse, accept };

// Opens `name` relative to the folder `dirFd` (AT_FDCWD for a path relative
// to the working folder, or an absolute path). `flags` are the access and
// creation flags; O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC are added. Returns an
// invalid descriptor and sets `error` when the open or the check fails.
UniqueFd openCheckedFile(int dirFd, const char* name, int flags, mode_t mode, std::error_code& error,
                         HardLinks links = HardLinks::refuse, FileCalls& calls = FileCalls::system());

// Same, throwing std::system_error.
UniqueFd openCheckedFile(int dirFd, const char* name, int flags, mode_t mode = 0600);

// Reads a whole file opened by the rule above. A file larger than `maxBytes`
// is refused with EFBIG; a missing file gives ENOENT. Gives no value and sets
// `error` on any failure.
std::optional<std::string> readCheckedFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::error_code& error, HardLinks links = HardLinks::refuse);

// Writes all of `bytes` to `fd`, resuming after short writes and EINTR.
// Returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes, FileCalls& calls = FileCalls::system()) noexcept;

}  // namespace kw
