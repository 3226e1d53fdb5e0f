#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace kw {

// A close-on-exec descriptor (pidfd) that turns readable once process `pid`
// has exited, so that waits for a child wake on the descriptor instead of
// polling waitpid; -1 with errno on failure (ESRCH: no such process). Called
// through syscall because the C library's declaration of pidfd_open lacks C
// linkage for C++ callers.
inline int openProcessExit(pid_t pid) noexcept { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace kw
