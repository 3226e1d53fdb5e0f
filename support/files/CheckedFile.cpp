#include "support/files/CheckedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kw {

UniqueFd openCheckedFile(int dirFd, const char* name, int flags, mode_t mode, std::error_code& error, HardLinks links,
                         FileCalls& calls) {
  error.clear();
  int fd;
  do {
    fd = calls.openat(dirFd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return UniqueFd();
  }
  UniqueFd file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    error = std::error_code(errno, std::generic_category());
    return UniqueFd();
  }
  if (!S_ISREG(st.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return UniqueFd();
  }
  if (links == HardLinks::refuse && st.st_nlink != 1) {
    error = std::make_error_code(std::errc::too_many_links);
    return UniqueFd();
  }
  // Non-blocking only mattered for the open itself (a FIFO planted in place
  // of the file must not hang us); reads and writes of a regular file ignore it.
  return file;
}

UniqueFd openCheckedFile(int dirFd, const char* name, int flags, mode_t mode) {
  std::error_code error;
  UniqueFd file = openCheckedFile(dirFd, name, flags, mode, error);
  if (!file) throw std::system_error(error, name);
  return file;
}

std::optional<std::string> readCheckedFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::error_code& error, HardLinks links) {
  UniqueFd file = openCheckedFile(AT_FDCWD, path.c_str(), O_RDONLY, 0, error, links);
  if (!file) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > maxBytes) {
    error = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  // Read until end of file rather than trusting the size: the file may have
  // grown since fstat, and the cap must hold for what we actually read.
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::error_code(errno, std::generic_category());
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > maxBytes) {
      error = std::make_error_code(std::errc::file_too_large);
      return std::nullopt;
    }
  }
  return bytes;
}

int writeAll(int fd, std::string_view bytes, FileCalls& calls) noexcept {
  while (!bytes.empty()) {
    ssize_t n = calls.write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace kw
