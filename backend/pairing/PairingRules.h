#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// The value rules that the pairing records, the pending pairing and the
// control calls share, so that a value one of them accepts the others do too.
struct PairingRules {
  PairingRules() = delete;

  // 1 to 128 UTF-16 units, every byte an ASCII letter, digit, "-" or "_".
  static bool identifier(std::string_view text) noexcept;
  // The identifier rule and exactly 22 bytes.
  static bool challengeId(std::string_view text) noexcept;
  // Exactly 8 ASCII digits; leading zeros are significant.
  static bool code(std::string_view text) noexcept;
  // The identifier alphabet, 1 to 2048 units.
  static bool cursor(std::string_view text) noexcept;
  // Milliseconds since the epoch, from 0 to 2^53 - 1.
  static bool timestamp(std::int64_t value) noexcept;
  // 1 to 80 UTF-16 units, no white space or line break at either end, no
  // scalar below U+0020 and no U+007F.
  static bool label(std::string_view text);

  // "invalid_pairing_response": no status, outcome known.
  static void require(bool holds);
  // Reads the member `key` of an object as a string or an integer; the JSON
  // reader's own error for another kind or a null.
  static std::string string(const JSONValue& object, std::string_view key);
  static std::int64_t integer(const JSONValue& object, std::string_view key);
};

}  // namespace kw
