#pragma once

#include <optional>
#include <string_view>

namespace kw {

// Reads an internet date-time (RFC 3339: 2026-05-01T09:30:00Z, or with a
// "+05:30" style offset) as seconds since 1970-01-01T00:00:00Z. Without
// `fractionalSeconds` the seconds must be whole ("09:30:00"); with it they
// must carry a fraction ("09:30:00.250"): the two forms are told apart as the
// system formatters of the desktop platforms tell them apart, so that a value
// one of them wrote reads back under the same options. Dates that do not
// exist (February 30th, hour 24) give no value.
std::optional<double> parseInternetDateTime(std::string_view text, bool fractionalSeconds);

}  // namespace kw
