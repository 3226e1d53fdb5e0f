#pragma once

#include <optional>
#include <string>

namespace kw {

// The language every backend request carries in "Accept-Language", decided
// once per client: the caller's tag, or the system's first preferred
// language ("en" without one), accepted only in a narrow well-formed shape
// and then returned byte for byte.
class ClientLocale {
 public:
  ClientLocale() = delete;

  // Throws BackendFailure "invalid_client_locale".
  static std::string resolve(const std::optional<std::string>& locale);
};

}  // namespace kw
