#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// Reads a record of a client document from a JSON object by field name, with
// the rules every document shares: a required field must be present with a
// value of its JSON kind (absent, null or another kind is an error), an
// optional field may be absent or null, undeclared keys are ignored, doubles
// take any number and integers need an integral one. Failures throw
// DocumentDecodingError naming the path of the value, e.g. "spacing.titlebar".
class DocumentReader {
 public:
  // Throws unless `value` is an object. `path` is empty for the document root.
  DocumentReader(const JSONValue& value, std::string path);

  std::string string(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  double number(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::vector<std::string> strings(std::string_view key) const;
  std::optional<std::vector<std::string>> optionalStrings(std::string_view key) const;
  std::vector<double> numbers(std::string_view key) const;
  std::map<std::string, std::string> stringMap(std::string_view key) const;
  // A nested record.
  DocumentReader object(std::string_view key) const;
  // The elements of a required array, each with its path ("items[2]").
  std::vector<DocumentReader> objects(std::string_view key) const;
  // The members of a required object, for dictionaries of records or lists.
  const JSONValue::Object& members(std::string_view key) const;

  std::string pathOf(std::string_view key) const;
  const std::string& path() const { return path_; }

  // Shared by the members above and by readers of dictionaries.
  static std::string expectString(const JSONValue& value, const std::string& path);
  static double expectNumber(const JSONValue& value, const std::string& path);
  static std::int64_t expectInteger(const JSONValue& value, const std::string& path);
  // An array of numbers; elements are named "path[i]" in errors.
  static std::vector<double> expectNumbers(const JSONValue& value, const std::string& path);
  [[noreturn]] static void mismatch(const char* expected, const JSONValue& found, const std::string& path);

 private:
  const JSONValue& require(std::string_view key) const;
  const JSONValue& requireArray(std::string_view key) const;

  const JSONValue* value_;
  std::string path_;
};

}  // namespace kw
