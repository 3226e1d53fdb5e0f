#include "support/json/JSONRecordReader.h"

#include "support/base/Numeric.h"

namespace kw {
namespace {

using Kind = JSONRecordError::Kind;

const char* kindName(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::object:
      return "an object";
    case JSONValue::Kind::array:
      return "an array";
    case JSONValue::Kind::string:
      return "a string";
    case JSONValue::Kind::number:
      return "a number";
    case JSONValue::Kind::boolean:
      return "a bool";
    case JSONValue::Kind::null:
      return "null";
  }
  return "a value";
}

std::string describePath(const std::string& path) { return path.empty() ? "the top level" : path; }

}  // namespace

void throwJSONMismatch(const char* expected, const JSONValue& found, const std::string& path) {
  throw JSONRecordError(
      found.isNull() ? Kind::valueNotFound : Kind::typeMismatch, path,
      "Expected " + std::string(expected) + " at " + describePath(path) + " but found " + kindName(found) + ".");
}

double readJSONNumber(const JSONValue& value, const std::string& path) {
  if (std::optional<double> number = value.number()) return *number;
  throwJSONMismatch("a number", value, path);
}

std::int64_t readJSONInteger(const JSONValue& value, const std::string& path) {
  const JSONValue::Number* payload = value.numberPayload();
  if (!payload) throwJSONMismatch("an integer", value, path);
  // An integer literal beyond 2^53 would have been rounded as a double; its
  // exact value is kept beside it when it fits 64 bits.
  if (payload->form == JSONNumberForm::integer) return payload->exact;
  if (payload->form == JSONNumberForm::fraction) {
    if (std::optional<std::int64_t> exact = exactInt64(payload->value)) return *exact;
  }
  throw JSONRecordError(Kind::dataCorrupted, path,
                        "Expected a whole number that fits a 64-bit integer at " + describePath(path));
}

bool readJSONBool(const JSONValue& value, const std::string& path) {
  if (std::optional<bool> flag = value.boolean()) return *flag;
  throwJSONMismatch("a bool", value, path);
}

std::string readJSONString(const JSONValue& value, const std::string& path) {
  if (const std::string* text = value.string()) return *text;
  throwJSONMismatch("a string", value, path);
}

const JSONValue::Object& expectJSONObject(const JSONValue& value, const std::string& path) {
  if (const JSONValue::Object* object = value.object()) return *object;
  throwJSONMismatch("an object", value, path);
}

const JSONValue::Array& expectJSONArray(const JSONValue& value, const std::string& path) {
  if (const JSONValue::Array* array = value.array()) return *array;
  throwJSONMismatch("an array", value, path);
}

std::vector<double> readJSONNumbers(const JSONValue& value, const std::string& path) {
  return readJSONArray<double>(value, path, readJSONNumber);
}

std::vector<std::string> readJSONStrings(const JSONValue& value, const std::string& path) {
  return readJSONArray<std::string>(value, path, readJSONString);
}

std::vector<std::vector<double>> readJSONNumberLists(const JSONValue& value, const std::string& path) {
  return readJSONArray<std::vector<double>>(value, path, readJSONNumbers);
}

std::map<std::string, double> readJSONNumberMap(const JSONValue& value, const std::string& path) {
  return readJSONMap<double>(value, path, readJSONNumber);
}

std::map<std::string, std::int64_t> readJSONIntegerMap(const JSONValue& value, const std::string& path) {
  return readJSONMap<std::int64_t>(value, path, readJSONInteger);
}

std::map<std::string, std::string> readJSONStringMap(const JSONValue& value, const std::string& path) {
  return readJSONMap<std::string>(value, path, readJSONString);
}

JSONRecordReader::JSONRecordReader(const JSONValue& value, std::string path)
    : object_(&expectJSONObject(value, path)), path_(std::move(path)) {}

std::string JSONRecordReader::pathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

const JSONValue& JSONRecordReader::present(std::string_view key) const {
  auto it = object_->find(key);
  if (it == object_->end()) {
    throw JSONRecordError(Kind::keyNotFound, pathOf(key),
                          "No value for the key \"" + std::string(key) + "\" at " + describePath(path_) + ".");
  }
  return it->second;
}

const JSONValue& JSONRecordReader::required(std::string_view key) const {
  const JSONValue& member = present(key);
  if (member.isNull()) throwJSONMismatch("a value", member, pathOf(key));
  return member;
}

const JSONValue* JSONRecordReader::optional(std::string_view key) const {
  auto it = object_->find(key);
  if (it == object_->end() || it->second.isNull()) return nullptr;
  return &it->second;
}

double JSONRecordReader::number(std::string_view key) const { return readJSONNumber(present(key), pathOf(key)); }

std::optional<double> JSONRecordReader::optionalNumber(std::string_view key) const {
  return optionalField(key, readJSONNumber);
}

std::int64_t JSONRecordReader::integer(std::string_view key) const {
  return readJSONInteger(present(key), pathOf(key));
}

bool JSONRecordReader::boolean(std::string_view key) const { return readJSONBool(present(key), pathOf(key)); }

std::string JSONRecordReader::string(std::string_view key) const { return readJSONString(present(key), pathOf(key)); }

std::optional<std::string> JSONRecordReader::optionalString(std::string_view key) const {
  return optionalField(key, readJSONString);
}

std::vector<double> JSONRecordReader::numbers(std::string_view key) const {
  return readJSONNumbers(present(key), pathOf(key));
}

std::optional<std::vector<double>> JSONRecordReader::optionalNumbers(std::string_view key) const {
  return optionalField(key, readJSONNumbers);
}

std::vector<std::string> JSONRecordReader::strings(std::string_view key) const {
  return readJSONStrings(present(key), pathOf(key));
}

std::optional<std::vector<std::string>> JSONRecordReader::optionalStrings(std::string_view key) const {
  return optionalField(key, readJSONStrings);
}

std::map<std::string, double> JSONRecordReader::numberMap(std::string_view key) const {
  return readJSONNumberMap(present(key), pathOf(key));
}

std::map<std::string, std::string> JSONRecordReader::stringMap(std::string_view key) const {
  return readJSONStringMap(present(key), pathOf(key));
}

std::optional<std::map<std::string, std::string>> JSONRecordReader::optionalStringMap(std::string_view key) const {
  return optionalField(key, readJSONStringMap);
}

JSONRecordReader JSONRecordReader::object(std::string_view key) const {
  return JSONRecordReader(present(key), pathOf(key));
}

std::vector<JSONRecordReader> JSONRecordReader::objects(std::string_view key) const {
  const std::string base = pathOf(key);
  const JSONValue::Array& items = expectJSONArray(present(key), base);
  std::vector<JSONRecordReader> result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) result.emplace_back(items[i], base + "[" + std::to_string(i) + "]");
  return result;
}

const JSONValue::Object& JSONRecordReader::members(std::string_view key) const {
  return expectJSONObject(present(key), pathOf(key));
}

}  // namespace kw
