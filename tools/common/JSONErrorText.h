#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/json/JSON.h"

namespace kw::tools {

// A reader's error as a person finds it in the text: "SOURCE: line L,
// column C: WHAT", lines and columns counted from 1, the column in
// characters of UTF-8.
inline std::string jsonErrorText(std::string_view source, std::string_view text, const kw::JSONError& error) {
  const std::size_t offset = error.offset < text.size() ? error.offset : text.size();
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      line += 1;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      column += 1;
    }
  }
  return std::string(source) + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
         error.what();
}

}  // namespace kw::tools
