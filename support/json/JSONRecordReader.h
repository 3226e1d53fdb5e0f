#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONRecordError.h"
#include "support/json/JSONValue.h"

namespace kw {

// Strict field-by-field reading of records from parsed JSON, shared by every
// document the program decodes: a required field must be present with a value
// of its JSON kind, an optional field may be absent or null, undeclared keys
// are ignored, doubles take any number and integers need a whole number that
// fits 64 bits. Nothing is defaulted or clamped. The first problem throws
// JSONRecordError naming the path of the value ("spacing.titlebar",
// "items[2]", "faces.neutral.you").

// Reads one value found at `path`.
template <class T>
using JSONRead = T (*)(const JSONValue& value, const std::string& path);

double readJSONNumber(const JSONValue& value, const std::string& path);
std::int64_t readJSONInteger(const JSONValue& value, const std::string& path);
bool readJSONBool(const JSONValue& value, const std::string& path);
std::string readJSONString(const JSONValue& value, const std::string& path);
std::vector<double> readJSONNumbers(const JSONValue& value, const std::string& path);
std::vector<std::string> readJSONStrings(const JSONValue& value, const std::string& path);
std::vector<std::vector<double>> readJSONNumberLists(const JSONValue& value, const std::string& path);
std::map<std::string, double> readJSONNumberMap(const JSONValue& value, const std::string& path);
std::map<std::string, std::int64_t> readJSONIntegerMap(const JSONValue& value, const std::string& path);
std::map<std::string, std::string> readJSONStringMap(const JSONValue& value, const std::string& path);

// Throw unless the value is an object / an array.
const JSONValue::Object& expectJSONObject(const JSONValue& value, const std::string& path);
const JSONValue::Array& expectJSONArray(const JSONValue& value, const std::string& path);

// Throws for `found` where a value described by `expected` ("a string") was
// needed: valueNotFound for null, typeMismatch otherwise.
[[noreturn]] void throwJSONMismatch(const char* expected, const JSONValue& found, const std::string& path);

// The members of an object, each read at "path.name".
template <class T>
std::map<std::string, T> readJSONMap(const JSONValue& value, const std::string& path, JSONRead<T> read) {
  std::map<std::string, T> result;
  for (const auto& [name, member] : expectJSONObject(value, path)) {
    result.emplace(name, read(member, path + "." + name));
  }
  return result;
}

// The elements of an array, each read at "path[i]".
template <class T>
std::vector<T> readJSONArray(const JSONValue& value, const std::string& path, JSONRead<T> read) {
  const JSONValue::Array& items = expectJSONArray(value, path);
  std::vector<T> result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    result.push_back(read(items[i], path + "[" + std::to_string(i) + "]"));
  }
  return result;
}

// Reads the members of one JSON object.
class JSONRecordReader {
 public:
  // Throws unless `value` is an object. `path` is empty for the document root.
  JSONRecordReader(const JSONValue& value, std::string path);

  const std::string& path() const noexcept { return path_; }
  std::string pathOf(std::string_view key) const;

  // The member, which must be present and not null.
  const JSONValue& required(std::string_view key) const;
  // The member, or nullptr when it is absent or null.
  const JSONValue* optional(std::string_view key) const;

  template <class T>
  T field(std::string_view key, JSONRead<T> read) const {
    return read(required(key), pathOf(key));
  }
  template <class T>
  std::optional<T> optionalField(std::string_view key, JSONRead<T> read) const {
    const JSONValue* member = optional(key);
    if (!member) return std::nullopt;
    return read(*member, pathOf(key));
  }

  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::string string(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  std::vector<double> numbers(std::string_view key) const;
  std::optional<std::vector<double>> optionalNumbers(std::string_view key) const;
  std::vector<std::string> strings(std::string_view key) const;
  std::optional<std::vector<std::string>> optionalStrings(std::string_view key) const;
  std::map<std::string, double> numberMap(std::string_view key) const;
  std::map<std::string, std::string> stringMap(std::string_view key) const;
  std::optional<std::map<std::string, std::string>> optionalStringMap(std::string_view key) const;
  // A nested record.
  JSONRecordReader object(std::string_view key) const;
  // The elements of a required array of records, each with its path ("items[2]").
  std::vector<JSONRecordReader> objects(std::string_view key) const;
  // The members of a required object, for dictionaries of records or lists.
  const JSONValue::Object& members(std::string_view key) const;

 private:
  // The member, which must be present; a null is left to the typed reader,
  // whose message then names the kind it expected.
  const JSONValue& present(std::string_view key) const;

  const JSONValue::Object* object_;
  std::string path_;
};

}  // namespace kw
