#pragma once

#include <string>
#include <string_view>

#include "support/json/JSON.h"
#include "support/json/JSONFileFault.h"

namespace kw::tools {

// A reader's error as a person finds it in the text: "SOURCE: line L,
// column C: WHAT", lines and columns counted from 1, the column in
// characters of UTF-8.
inline std::string jsonErrorText(std::string_view source, std::string_view text, const kw::JSONError& error) {
  return std::string(source) + ": " + kw::jsonTextPosition(text, error.offset) + ": " + error.what();
}

}  // namespace kw::tools
