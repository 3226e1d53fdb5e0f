#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw::clientrules {

// Thrown while decoding when the input breaks a reading rule; the entry
// point turns it into the error reply. Never leaves the library.
struct InvalidInput {};

[[noreturn]] void reject();

// Reads the members of one record object: each declared key is taken at
// most once, and `finish` refuses any key that was not taken.
class RecordFields {
 public:
  // Refuses anything but an object.
  explicit RecordFields(const JSONValue& value);

  // A required key: absent or null refuses.
  const JSONValue& required(std::string_view key);
  // An optional key: absent and null both give nothing.
  const JSONValue* optional(std::string_view key);
  // Counts a key as read without looking at it (ignored keys).
  void skip(std::string_view key);

  std::string requiredString(std::string_view key);
  std::optional<std::string> optionalString(std::string_view key);

  // Refuses undeclared keys.
  void finish() const;

 private:
  const JSONValue::Object& object_;
  std::size_t taken_ = 0;
};

std::string asString(const JSONValue& v);
// A JSON integer literal without fraction or exponent, 0 ... 2^64 - 1.
std::uint64_t asUnsigned64(const JSONValue& v);
// Any JSON number, as the double it reads as.
double asDouble(const JSONValue& v);

}  // namespace kw::clientrules
