#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/json/JSONRecordReader.h"

namespace kw {

// The rules documents are read with the program's strict record reader
// (support/json/JSONRecordReader.h); these are the names the rules code
// knows it by, plus the named lists that only the rules documents use.

using PetDecodingError = kw::JSONRecordError;
using PetObjectReader = kw::JSONRecordReader;
template <class T>
using PetDecode = kw::JSONRead<T>;

inline constexpr auto petDecodeNumber = kw::readJSONNumber;
inline constexpr auto petDecodeInteger = kw::readJSONInteger;
inline constexpr auto petDecodeBool = kw::readJSONBool;
inline constexpr auto petDecodeString = kw::readJSONString;
inline constexpr auto petDecodeNumbers = kw::readJSONNumbers;
inline constexpr auto petDecodeStrings = kw::readJSONStrings;
inline constexpr auto petDecodeNumberLists = kw::readJSONNumberLists;
inline constexpr auto petDecodeNumberMap = kw::readJSONNumberMap;
inline constexpr auto petDecodeIntegerMap = kw::readJSONIntegerMap;
inline constexpr auto petDecodeStringMap = kw::readJSONStringMap;
inline constexpr auto petExpectObject = kw::expectJSONObject;
inline constexpr auto petExpectArray = kw::expectJSONArray;

template <class T>
std::map<std::string, T> petDecodeMap(const kw::JSONValue& value, const std::string& path, PetDecode<T> decode) {
  return kw::readJSONMap<T>(value, path, decode);
}

template <class T>
std::vector<T> petDecodeArray(const kw::JSONValue& value, const std::string& path, PetDecode<T> decode) {
  return kw::readJSONArray<T>(value, path, decode);
}

// A name with its value, read from a two-element JSON array [name, value].
template <class T>
struct PetBodyNamed {
  std::string name;
  T value;
  bool operator==(const PetBodyNamed&) const = default;
};

using PetExpressionMap = std::map<std::string, std::string>;

// The name and value elements of a [name, value] pair; more than two
// elements is "Expected [name, value]", fewer is a missing value.
std::pair<std::string, const kw::JSONValue*> petNamedPair(const kw::JSONValue& value, const std::string& path);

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

}  // namespace kw
