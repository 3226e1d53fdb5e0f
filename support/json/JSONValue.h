#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kw {

// How a number was written in the document it was read from. Only the strict
// reader distinguishes the forms; values built in code are `fraction` unless
// built from an integer. The form never takes part in equality.
enum class JSONNumberForm : std::uint8_t {
  fraction,    // had a fraction or an exponent, or was built from a double
  integer,     // plain integer literal that fits a signed 64-bit integer exactly
  bigInteger,  // plain integer literal outside the signed 64-bit range
};

// The one in-memory form of JSON. A plain value: copies share nothing, and no
// accessor converts between kinds (a number is never text, 0 is never false).
class JSONValue {
 public:
  enum class Kind : std::uint8_t { object, array, string, number, boolean, null };
  using Object = std::map<std::string, JSONValue, std::less<>>;
  using Array = std::vector<JSONValue>;

  struct Number {
    double value = 0;
    std::int64_t exact = 0;  // the literal's value when form == integer
    JSONNumberForm form = JSONNumberForm::fraction;
    // The literal's value when form == bigInteger and the literal is an
    // integer from 2^63 to 2^64 - 1, so that unsigned 64-bit values survive
    // exactly; else 0.
    std::uint64_t unsignedExact = 0;
  };

  JSONValue() noexcept : storage_(std::monostate{}) {}
  JSONValue(std::nullptr_t) noexcept : storage_(std::monostate{}) {}
  JSONValue(bool b) noexcept : storage_(b) {}
  JSONValue(double d) noexcept : storage_(Number{d, 0, JSONNumberForm::fraction}) {}
  JSONValue(int i) noexcept : JSONValue(static_cast<std::int64_t>(i)) {}
  JSONValue(std::int64_t i) noexcept : storage_(Number{static_cast<double>(i), i, JSONNumberForm::integer}) {}
  JSONValue(Number n) noexcept : storage_(n) {}
  JSONValue(std::string s) noexcept : storage_(std::move(s)) {}
  JSONValue(std::string_view s) : storage_(std::string(s)) {}
  JSONValue(const char* s) : storage_(std::string(s)) {}
  JSONValue(Array a) noexcept : storage_(std::move(a)) {}
  JSONValue(Object o) noexcept : storage_(std::move(o)) {}
  // JSONValue::object({{"a", 1}, {"b", "x"}})
  static JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> members) {
    return JSONValue(Object(members));
  }
  static JSONValue array(std::initializer_list<JSONValue> items) { return JSONValue(Array(items)); }

  Kind kind() const noexcept;
  bool isNull() const noexcept { return std::holds_alternative<std::monostate>(storage_); }
  bool isObject() const noexcept { return std::holds_alternative<Object>(storage_); }
  bool isArray() const noexcept { return std::holds_alternative<Array>(storage_); }
  bool isString() const noexcept { return std::holds_alternative<std::string>(storage_); }
  bool isNumber() const noexcept { return std::holds_alternative<Number>(storage_); }
  bool isBool() const noexcept { return std::holds_alternative<bool>(storage_); }

  // Plain accessors: the payload when the value is of that kind, else absent.
  const std::string* string() const noexcept { return std::get_if<std::string>(&storage_); }
  std::optional<double> number() const noexcept;
  std::optional<bool> boolean() const noexcept;
  const Object* object() const noexcept { return std::get_if<Object>(&storage_); }
  const Array* array() const noexcept { return std::get_if<Array>(&storage_); }
  const Number* numberPayload() const noexcept { return std::get_if<Number>(&storage_); }
  Object* mutableObject() noexcept { return std::get_if<Object>(&storage_); }
  Array* mutableArray() noexcept { return std::get_if<Array>(&storage_); }

  // Total accessors: the payload, or an empty one of the asked kind.
  const std::string& text() const noexcept;
  const Array& values() const noexcept;
  const Object& dictionary() const noexcept;

  // Display text: the interface's words for yes and no, integers without
  // fraction, other numbers with two decimals, strings as they are, an em
  // dash for containers and null.
  std::string readable() const;

  // Where readable() gets its words for true and false. JSON sits below the
  // localization and knows no language: the localization installs its lookup
  // whenever the interface language is set. Until then the words are the
  // catalog keys "是" and "否", which are also the texts of the language in
  // force before any is set. Safe from any thread.
  using BooleanWords = std::string (*)(bool value);
  static void setBooleanWords(BooleanWords words) noexcept;

  // Member accessors. On anything but an object, each gives what it gives for
  // a missing member. A member holding null is present (and of the wrong kind).
  const JSONValue* find(std::string_view key) const noexcept;
  const JSONValue* operator[](std::string_view key) const noexcept { return find(key); }
  std::string text(std::string_view key, std::string_view fallback) const;
  double number(std::string_view key, double fallback) const noexcept;
  bool flag(std::string_view key, bool fallback) const noexcept;
  const Array& list(std::string_view key) const noexcept;
  std::string firstText(std::initializer_list<std::string_view> keys, std::string_view fallback) const;

  // Same kind and equal payloads; strings compare as canonically equivalent
  // Unicode, numbers as doubles (a NaN equals nothing), object member order
  // plays no part.
  friend bool operator==(const JSONValue& a, const JSONValue& b);

 private:
  std::variant<Object, Array, std::string, Number, bool, std::monostate> storage_;
};

}  // namespace kw
