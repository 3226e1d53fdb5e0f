#include "support/files/FileCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace kw {

int FileCalls::openat(int dirFd, const char* name, int flags, mode_t mode) {
  return ::openat(dirFd, name, flags, mode);
}

ssize_t FileCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

int FileCalls::fsync(int fd) { return ::fsync(fd); }

int FileCalls::close(int fd) { return ::close(fd); }

int FileCalls::renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
  return ::renameat(fromDirFd, from, toDirFd, to);
}

int FileCalls::unlinkat(int dirFd, const char* name, int flags) { return ::unlinkat(dirFd, name, flags); }

int FileCalls::closeFile(UniqueFd& file) {
  if (!file) return 0;
  return close(file.release()) == 0 ? 0 : errno;
}

FileCalls& FileCalls::system() {
  // Never destroyed: the log queue may still append while statics go away.
  static FileCalls* const calls = new FileCalls;
  return *calls;
}

}  // namespace kw
