#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace kw {

// The one place where a double becomes an integer. Converting an out-of-range
// or non-finite double is undefined behaviour in C++, so every conversion in
// the program goes through these.

// The integer when `d` is integral and lies in the signed 64-bit range.
inline std::optional<std::int64_t> exactInt64(double d) noexcept {
  // 2^63 is exactly representable; every double below it in magnitude converts.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
  if (std::trunc(d) != d) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// `d` truncated toward zero and clamped into [lo, hi]; NaN gives `lo`.
inline std::int64_t clampedInt64(double d, std::int64_t lo, std::int64_t hi) noexcept {
  if (std::isnan(d)) return lo;
  if (d <= static_cast<double>(lo)) return lo;
  if (d >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(d);
}

}  // namespace kw
