#pragma once

#include <system_error>

namespace kw {

// A failure of the process, lock and socket services, reported as a POSIX
// error number. Callers compare `code()` with the errno symbols (EACCES,
// ETIMEDOUT...), never with numbers, which differ between systems.
// It is a system error of the generic (errno) category, so failure codes read
// it as one.
class PosixError : public std::system_error {
 public:
  explicit PosixError(int code);
  int code() const noexcept { return std::system_error::code().value(); }

  // `code` when the system knows it as an error number, EIO otherwise.
  static int known(int code) noexcept;
};

}  // namespace kw
