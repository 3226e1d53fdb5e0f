#include "app/services/PosixError.h"

#include <cerrno>
#include <cstring>

namespace kw {

namespace {

std::string describe(int code) {
  const char* name = strerrorname_np(code);
  return std::string(name ? name : "EIO") + ": " + std::strerror(code);
}

}  // namespace

PosixError::PosixError(int code) : std::runtime_error(describe(known(code))), code_(known(code)) {}

int PosixError::known(int code) noexcept { return code > 0 && strerrorname_np(code) != nullptr ? code : EIO; }

}  // namespace kw
