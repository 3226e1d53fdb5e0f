#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/base/CodedError.h"
#include "support/json/JSONValue.h"

namespace kw {

// Raised by the readers and writers. `offset` is the byte offset of the
// problem in the input (0 for writer failures).
class JSONError : public std::runtime_error, public CodedError {
 public:
  JSONError(const std::string& what, std::size_t at) : std::runtime_error(what), offset(at) {}
  std::string_view failureKind() const noexcept override { return "jsonerror"; }
  std::size_t offset;
};

struct JSONReadOptions {
  // Refuse an object that names the same key twice (default: the last wins).
  bool rejectDuplicateKeys = false;
  // Deepest nesting of arrays and objects accepted; the top-level container
  // is depth 1.
  int maxDepth = 512;
  // Keys whose values (at any depth below them) may repeat a key even when
  // duplicates are refused elsewhere; there the last one wins. For formats
  // that are strict about their own records but carry free JSON values.
  std::vector<std::string> lastKeyWinsUnder;

  // The reader for inputs whose exact form matters: duplicate keys refused,
  // nesting limited, integer and fraction literals told apart (always kept).
  static JSONReadOptions strict(int maxDepth) { return {true, maxDepth, {}}; }
};

// Reads one whole JSON text (any value at the top, surrounding white space
// allowed, nothing else). Invalid UTF-8, unpaired surrogate escapes, numbers
// out of the double range and non-finite literals are refused.
JSONValue parseJSON(std::string_view text, const JSONReadOptions& options = {});
// Same, giving no value instead of throwing.
std::optional<JSONValue> tryParseJSON(std::string_view text, const JSONReadOptions& options = {});

struct JSONWriteOptions {
  bool escapeSlash = false;  // write "/" as "\/"
  bool pretty = false;       // two-space indentation, one member per line
  // Write numbers in the form they were read: integer literals (up to
  // 2^64 - 1) exactly, every other number as the shortest double that reads
  // back the same, always with a fraction or an exponent (100.0, 1.5, 1e16).
  bool keepNumberForms = false;
};

// Writes compactly, object keys in ascending UTF-8 byte order. Integral
// numbers up to 2^53 in magnitude are written without fraction or exponent,
// other numbers in the shortest form that reads back as the same double.
// Throws JSONError for a non-finite number.
std::string writeJSON(const JSONValue& value, const JSONWriteOptions& options = {});

// A streaming writer for records whose member order is fixed by their format.
class JSONStreamWriter {
 public:
  explicit JSONStreamWriter(JSONWriteOptions options = {}) : options_(options) {}

  JSONStreamWriter& beginObject();
  JSONStreamWriter& endObject();
  JSONStreamWriter& beginArray();
  JSONStreamWriter& endArray();
  JSONStreamWriter& key(std::string_view k);
  JSONStreamWriter& string(std::string_view s);
  JSONStreamWriter& number(double d);  // throws JSONError when not finite
  JSONStreamWriter& integer(std::int64_t i);
  JSONStreamWriter& unsignedInteger(std::uint64_t i);
  JSONStreamWriter& boolean(bool b);
  JSONStreamWriter& null();
  JSONStreamWriter& value(const JSONValue& v);
  // Appends already-encoded JSON as the next value.
  JSONStreamWriter& raw(std::string_view json);

  const std::string& str() const& { return out_; }
  std::string str() && { return std::move(out_); }

 private:
  void separate();
  void newline();
  JSONWriteOptions options_;
  std::string out_;
  std::string stack_;  // 'o' or 'a' per open container
  bool needComma_ = false;
  bool afterKey_ = false;
};

// Appends the JSON string literal of `s` (quotes included) to `out`.
void appendJSONString(std::string& out, std::string_view s, bool escapeSlash = false);
// Appends the JSON form of a finite double; throws JSONError otherwise.
void appendJSONNumber(std::string& out, double d);
// Appends the shortest form of a finite double that reads back the same and
// still reads as a fraction: 100.0, 0.001, 1e16, 1.5e-7. Throws JSONError
// for a non-finite number.
void appendJSONFraction(std::string& out, double d);

}  // namespace kw
