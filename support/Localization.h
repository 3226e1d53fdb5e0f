#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kw {

// The text for a catalog key in the current interface language, with "%@"
// placeholders filled from `arguments` in order.
std::string L(std::string_view key, std::initializer_list<std::string_view> arguments = {});

}  // namespace kw
