#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

// The small set of conversions both rules parsers are built from. Every
// refusal throws std::invalid_argument; the parsers catch it at their C
// boundary and answer null, so a message never travels further.
namespace kw::mesh {

struct RuleMessages {
  const char* name;    // a string of at least one character was expected
  const char* number;  // a finite number (or a boolean) was expected
  const char* names;   // an array of names was expected
};

class MeshRulesReader {
 public:
  explicit MeshRulesReader(RuleMessages messages) : messages_(messages) {}

  // Parses the whole text; anything but a JSON object is refused.
  static JSONValue document(const char* text);

  // The member, or a null value when it is missing; refuses a container
  // that is not an object. A missing member thus fails every conversion.
  static const JSONValue& member(const JSONValue& object, std::string_view key);
  static const JSONValue::Object& object(const JSONValue& value);
  static const JSONValue::Array& array(const JSONValue& value);

  std::string name(const JSONValue& value) const;
  double number(const JSONValue& value) const;
  std::vector<std::string> names(const JSONValue& value) const;
  [[noreturn]] static void refuse(const char* message) { throw std::invalid_argument(message); }

 private:
  RuleMessages messages_;
};

}  // namespace kw::mesh
