#include "backend/pairing/PairingRules.h"

#include <algorithm>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::int64_t kLargestTimestamp = 9007199254740991;  // 2^53 - 1

const JSONValue& member(const JSONValue& object, std::string_view key) {
  expectJSONObject(object, "");
  const JSONValue* found = object.find(key);
  if (!found) {
    throw JSONRecordError(JSONRecordError::Kind::keyNotFound, std::string(key),
                          "No value for the key \"" + std::string(key) + "\"");
  }
  return *found;
}

}  // namespace

bool PairingRules::identifier(std::string_view text) noexcept { return ChatWire::identity(text, 128); }

bool PairingRules::challengeId(std::string_view text) noexcept { return identifier(text) && text.size() == 22; }

bool PairingRules::code(std::string_view text) noexcept {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PairingRules::cursor(std::string_view text) noexcept { return ChatWire::identity(text, 2048); }

bool PairingRules::timestamp(std::int64_t value) noexcept { return value >= 0 && value <= kLargestTimestamp; }

bool PairingRules::label(std::string_view text) {
  if (!text::isValidUTF8(text) || text::trimWhitespacesAndNewlines(text) != text) return false;
  if (text.empty() || text::utf16Length(text) > 80) return false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t scalar = text::nextScalar(text, i);
    if (scalar < 0x20 || scalar == 0x7F) return false;
  }
  return true;
}

void PairingRules::require(bool holds) {
  if (!holds) throw BackendFailure("invalid_pairing_response");
}

std::string PairingRules::string(const JSONValue& object, std::string_view key) {
  return readJSONString(member(object, key), std::string(key));
}

std::int64_t PairingRules::integer(const JSONValue& object, std::string_view key) {
  return readJSONInteger(member(object, key), std::string(key));
}

}  // namespace kw
