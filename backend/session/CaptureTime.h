#pragma once

#include <cstdint>

namespace kw::capture {

// The last millisecond of 9999-12-31 UTC: the latest capture time a fact,
// batch or receipt may name, so that every time prints as a four-digit year.
constexpr std::int64_t kLastCaptureTime = 253402300799999;
// 2^53 - 1: the largest count a JSON number holds exactly.
constexpr std::int64_t kLargestSafeInteger = 9007199254740991;

constexpr bool isCaptureTime(std::int64_t millis) noexcept { return millis >= 0 && millis <= kLastCaptureTime; }
constexpr bool isSafeInteger(std::int64_t value) noexcept { return value >= 0 && value <= kLargestSafeInteger; }

}  // namespace kw::capture
