#include "support/json/JSONFileFault.h"

#include <algorithm>
#include <cstddef>

namespace kw {

namespace {

std::string member(const std::string& path) { return path.empty() ? "the content" : "\"" + path + "\""; }

}  // namespace

std::string jsonTextPosition(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::optional<std::string> describeJSONFault(std::string_view text, const std::exception& error) {
  if (const auto* syntax = dynamic_cast<const JSONError*>(&error)) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::string("empty");
    return jsonTextPosition(text, syntax->offset);
  }
  if (const auto* record = dynamic_cast<const JSONRecordError*>(&error)) {
    switch (record->kind()) {
      case JSONRecordError::Kind::keyNotFound:
        return member(record->path()) + " is missing";
      case JSONRecordError::Kind::valueNotFound:
        return member(record->path()) + " is null";
      case JSONRecordError::Kind::typeMismatch:
        return member(record->path()) + " has the wrong type";
      case JSONRecordError::Kind::dataCorrupted:
        return member(record->path()) + " is not valid";
    }
  }
  return std::nullopt;
}

}  // namespace kw
