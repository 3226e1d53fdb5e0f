#pragma once

#include <cstdint>
#include <string>

namespace kw {

// ISO-8601 internet date-time in UTC with milliseconds and a "Z" suffix,
// for example 2026-03-01T09:15:02.481Z, from milliseconds since
// 1970-01-01T00:00:00Z.
std::string formatUTCTimestamp(std::int64_t millisecondsSince1970);

// The same moment to the whole second below it, without a fraction, for
// example 2026-03-01T09:15:02Z: the form that records read by other programs
// and the desktop's default ISO-8601 formatters use.
std::string formatUTCDateTime(std::int64_t millisecondsSince1970);

}  // namespace kw
