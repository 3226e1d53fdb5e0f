#pragma once

#include <sys/types.h>

#include <cstddef>

#include "support/files/UniqueFd.h"

namespace kw {

// The file-system calls through which the atomic writer, the runtime
// log's append and the backend binding's files touch the disk. Each behaves as the system call of its name:
// -1 (or a negative count) with errno set on failure, and `close` releases
// the descriptor even when it reports an error. `system()` makes the real
// calls; a test passes its own to record the order of the calls and to fail
// any one of them, so that every step of a write can be broken in turn.
class FileCalls {
 public:
  virtual ~FileCalls() = default;

  virtual int openat(int dirFd, const char* name, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int renameat(int fromDirFd, const char* from, int toDirFd, const char* to);
  virtual int unlinkat(int dirFd, const char* name, int flags);

  // Closes `file` through `close`; 0 or the errno of a failed close.
  int closeFile(UniqueFd& file);

  // The real calls; shared, stateless.
  static FileCalls& system();
};

}  // namespace kw
