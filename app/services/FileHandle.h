#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace kw {

// Owns one open descriptor and closes it when released.
class FileHandle {
 public:
  explicit FileHandle(int descriptor = -1) noexcept : descriptor_(descriptor) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int descriptor() const noexcept { return descriptor_; }
  // Writes all of `bytes`; 0, or the errno of the failing write (EPIPE once
  // the reader has gone).
  int write(std::string_view bytes) noexcept;
  // One read of at most `size` bytes; the count, 0 at end of file, or -1 with
  // errno set.
  ssize_t read(void* buffer, std::size_t size) noexcept;
  void close() noexcept;

 private:
  int descriptor_;
};

}  // namespace kw
