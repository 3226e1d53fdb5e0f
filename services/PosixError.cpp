#include "services/PosixError.h"

#include <cerrno>
#include <cstring>

namespace kw {

PosixError::PosixError(int code)
    : std::system_error(known(code), std::generic_category(), strerrorname_np(known(code))) {}

int PosixError::known(int code) noexcept { return code > 0 && strerrorname_np(code) != nullptr ? code : EIO; }

}  // namespace kw
