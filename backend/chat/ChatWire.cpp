#include "backend/chat/ChatWire.h"

#include <algorithm>

#include "support/json/JSONRecordReader.h"
#include "support/text/Whitespace.h"

namespace kw {

void ChatWire::keys(const JSONValue& value, std::initializer_list<std::string_view> required,
                    std::initializer_list<std::string_view> optional, const std::string& path) {
  if (!hasKeys(expectJSONObject(value, path), required, optional)) throw invalid();
}

bool ChatWire::hasKeys(const JSONValue::Object& members, std::initializer_list<std::string_view> required,
                       std::initializer_list<std::string_view> optional) noexcept {
  // Every present name is listed when the listed names found account for
  // all of them; a lookup per listed name is far cheaper than scanning the
  // lists for each member.
  if (members.size() < required.size()) return false;
  std::size_t found = 0;
  for (std::string_view name : required) {
    if (!members.contains(name)) return false;
    ++found;
  }
  for (std::string_view name : optional) {
    if (members.contains(name)) ++found;
  }
  return found == members.size();
}

bool ChatWire::identity(std::string_view text, std::size_t limit) noexcept {
  // Only ASCII passes, so bytes and UTF-16 units count the same.
  if (text.empty() || text.size() > limit) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool ChatWire::isWhitespace(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string_view ChatWire::trimmed(std::string_view text) { return text::trim(text, &ChatWire::isWhitespace); }

bool ChatWire::hasText(std::string_view text) { return !trimmed(text).empty(); }

BackendFailure ChatWire::invalid() { return BackendFailure("invalid_chat_wire"); }

void ChatWire::unknownWord(const std::string& path, std::string_view word, const char* what) {
  throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, path,
                        "\"" + std::string(word) + "\" is not " + what + (path.empty() ? "" : " at " + path));
}

std::string ChatWire::memberPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

}  // namespace kw
