#pragma once

#include <cstdint>
#include <string>

namespace kw {

// ISO-8601 internet date-time in UTC with milliseconds and a "Z" suffix,
// for example 2026-03-01T09:15:02.481Z, from milliseconds since
// 1970-01-01T00:00:00Z.
std::string formatUTCTimestamp(std::int64_t millisecondsSince1970);

}  // namespace kw
