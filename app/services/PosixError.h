#pragma once

#include <stdexcept>
#include <string>

namespace kw {

// A failure of the process, lock and socket services, reported as a POSIX
// error number. Callers compare `code()` with the errno symbols (EACCES,
// ETIMEDOUT...), never with numbers, which differ between systems.
class PosixError : public std::runtime_error {
 public:
  explicit PosixError(int code);
  int code() const noexcept { return code_; }

  // `code` when the system knows it as an error number, EIO otherwise.
  static int known(int code) noexcept;

 private:
  int code_;
};

}  // namespace kw
