#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kw {

// The case whose rawValue() is exactly `raw` (case counts), for the enums
// that links and documents name by text; none for any other text.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> caseNamed(const std::array<Enum, N>& cases, std::string_view raw) noexcept {
  for (Enum value : cases) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

}  // namespace kw
