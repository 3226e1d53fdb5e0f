#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json/JSONValue.h"

// Strict field-by-field decoding of the rules documents from a parsed JSON
// value: required fields must be present with the right kind, optional ones
// may be absent or null, unknown members are ignored, nothing is defaulted or
// clamped. The first problem ends decoding with a PetDecodingError naming the
// path of the value that failed.

class PetDecodingError : public std::exception {
 public:
  enum class Kind : std::uint8_t { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

  PetDecodingError(Kind kind, std::string path, std::string message)
      : kind_(kind), path_(std::move(path)), message_(std::move(message)) {}

  Kind kind() const noexcept { return kind_; }
  const std::string& path() const noexcept { return path_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Kind kind_;
  std::string path_;
  std::string message_;
};

template <class T>
using PetDecode = T (*)(const kw::JSONValue&, const std::string& path);

// A name with its value, read from a two-element JSON array [name, value].
template <class T>
struct PetBodyNamed {
  std::string name;
  T value;
  bool operator==(const PetBodyNamed&) const = default;
};

using PetExpressionMap = std::map<std::string, std::string>;

double petDecodeNumber(const kw::JSONValue& value, const std::string& path);
std::int64_t petDecodeInteger(const kw::JSONValue& value, const std::string& path);
bool petDecodeBool(const kw::JSONValue& value, const std::string& path);
std::string petDecodeString(const kw::JSONValue& value, const std::string& path);
std::vector<double> petDecodeNumbers(const kw::JSONValue& value, const std::string& path);
std::vector<std::string> petDecodeStrings(const kw::JSONValue& value, const std::string& path);
std::map<std::string, double> petDecodeNumberMap(const kw::JSONValue& value, const std::string& path);
std::map<std::string, std::int64_t> petDecodeIntegerMap(const kw::JSONValue& value, const std::string& path);
std::map<std::string, std::string> petDecodeStringMap(const kw::JSONValue& value, const std::string& path);
std::vector<std::vector<double>> petDecodeNumberLists(const kw::JSONValue& value, const std::string& path);

// Throws typeMismatch unless the value is an object / an array.
const kw::JSONValue::Object& petExpectObject(const kw::JSONValue& value, const std::string& path);
const kw::JSONValue::Array& petExpectArray(const kw::JSONValue& value, const std::string& path);
// The name and value elements of a [name, value] pair; more than two
// elements is "Expected [name, value]", fewer is a missing value.
std::pair<std::string, const kw::JSONValue*> petNamedPair(const kw::JSONValue& value, const std::string& path);

template <class T>
std::map<std::string, T> petDecodeMap(const kw::JSONValue& value, const std::string& path, PetDecode<T> decode) {
  std::map<std::string, T> result;
  for (const auto& [key, member] : petExpectObject(value, path)) {
    result.emplace(key, decode(member, path + "." + key));
  }
  return result;
}

template <class T>
std::vector<T> petDecodeArray(const kw::JSONValue& value, const std::string& path, PetDecode<T> decode) {
  const auto& items = petExpectArray(value, path);
  std::vector<T> result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    result.push_back(decode(items[i], path + "[" + std::to_string(i) + "]"));
  }
  return result;
}

template <class T>
std::vector<PetBodyNamed<T>> petDecodeNamedList(const kw::JSONValue& value, const std::string& path,
                                                PetDecode<T> decode) {
  const auto& items = petExpectArray(value, path);
  std::vector<PetBodyNamed<T>> result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string itemPath = path + "[" + std::to_string(i) + "]";
    auto [name, member] = petNamedPair(items[i], itemPath);
    result.push_back(PetBodyNamed<T>{std::move(name), decode(*member, itemPath + "[1]")});
  }
  return result;
}

// Reads the members of one JSON object.
class PetObjectReader {
 public:
  PetObjectReader(const kw::JSONValue& value, std::string path);

  const std::string& path() const noexcept { return path_; }
  std::string pathOf(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." + std::string(key); }

  // The member, which must be present and not null.
  const kw::JSONValue& required(std::string_view key) const;
  // The member, or nullptr when it is absent or null.
  const kw::JSONValue* optional(std::string_view key) const;

  template <class T>
  T field(std::string_view key, PetDecode<T> decode) const {
    return decode(required(key), pathOf(key));
  }
  template <class T>
  std::optional<T> optionalField(std::string_view key, PetDecode<T> decode) const {
    const kw::JSONValue* member = optional(key);
    if (!member) return std::nullopt;
    return decode(*member, pathOf(key));
  }

  double number(std::string_view key) const { return field(key, petDecodeNumber); }
  std::optional<double> optionalNumber(std::string_view key) const { return optionalField(key, petDecodeNumber); }
  std::int64_t integer(std::string_view key) const { return field(key, petDecodeInteger); }
  bool boolean(std::string_view key) const { return field(key, petDecodeBool); }
  std::string string(std::string_view key) const { return field(key, petDecodeString); }
  std::optional<std::string> optionalString(std::string_view key) const { return optionalField(key, petDecodeString); }
  std::vector<double> numbers(std::string_view key) const { return field(key, petDecodeNumbers); }
  std::optional<std::vector<double>> optionalNumbers(std::string_view key) const {
    return optionalField(key, petDecodeNumbers);
  }
  std::vector<std::string> strings(std::string_view key) const { return field(key, petDecodeStrings); }
  std::map<std::string, double> numberMap(std::string_view key) const { return field(key, petDecodeNumberMap); }
  std::map<std::string, std::string> stringMap(std::string_view key) const { return field(key, petDecodeStringMap); }
  std::optional<std::map<std::string, std::string>> optionalStringMap(std::string_view key) const {
    return optionalField(key, petDecodeStringMap);
  }

 private:
  const kw::JSONValue::Object* object_;
  std::string path_;
};
