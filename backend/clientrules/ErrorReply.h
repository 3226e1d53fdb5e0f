#pragma once

#include <string_view>

namespace kw::clientrules {

// The answer to any input that does not decode, from either entry point.
inline constexpr std::string_view kErrorReply = R"({"error":"invalid_input"})";

}  // namespace kw::clientrules
