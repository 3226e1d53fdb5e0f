#include "character/behaviour/PetJSONDecoding.h"

#include "support/Numeric.h"

namespace {

const char* kindName(const kw::JSONValue& value) {
  switch (value.kind()) {
    case kw::JSONValue::Kind::object: return "an object";
    case kw::JSONValue::Kind::array: return "an array";
    case kw::JSONValue::Kind::string: return "a string";
    case kw::JSONValue::Kind::number: return "a number";
    case kw::JSONValue::Kind::boolean: return "a boolean";
    case kw::JSONValue::Kind::null: return "null";
  }
  return "a value";
}

std::string where(const std::string& path) { return path.empty() ? "the document" : path; }

[[noreturn]] void mismatch(const kw::JSONValue& value, const std::string& path, const char* expected) {
  if (value.isNull()) {
    throw PetDecodingError(PetDecodingError::Kind::valueNotFound, path,
                           std::string("Expected ") + expected + " but found null at " + where(path));
  }
  throw PetDecodingError(PetDecodingError::Kind::typeMismatch, path,
                         std::string("Expected ") + expected + " but found " + kindName(value) + " at " +
                             where(path));
}

}  // namespace

double petDecodeNumber(const kw::JSONValue& value, const std::string& path) {
  if (auto number = value.number()) return *number;
  mismatch(value, path, "a number");
}

std::int64_t petDecodeInteger(const kw::JSONValue& value, const std::string& path) {
  const auto* payload = value.numberPayload();
  if (!payload) mismatch(value, path, "an integer");
  if (payload->form == kw::JSONNumberForm::integer) return payload->exact;
  if (payload->form == kw::JSONNumberForm::fraction) {
    if (auto exact = kw::exactInt64(payload->value)) return *exact;
  }
  throw PetDecodingError(PetDecodingError::Kind::dataCorrupted, path,
                         "Expected a whole number that fits a 64-bit integer at " + where(path));
}

bool petDecodeBool(const kw::JSONValue& value, const std::string& path) {
  if (auto flag = value.boolean()) return *flag;
  mismatch(value, path, "a boolean");
}

std::string petDecodeString(const kw::JSONValue& value, const std::string& path) {
  if (const std::string* text = value.string()) return *text;
  mismatch(value, path, "a string");
}

const kw::JSONValue::Object& petExpectObject(const kw::JSONValue& value, const std::string& path) {
  if (const auto* object = value.object()) return *object;
  mismatch(value, path, "an object");
}

const kw::JSONValue::Array& petExpectArray(const kw::JSONValue& value, const std::string& path) {
  if (const auto* array = value.array()) return *array;
  mismatch(value, path, "an array");
}

std::vector<double> petDecodeNumbers(const kw::JSONValue& value, const std::string& path) {
  return petDecodeArray<double>(value, path, petDecodeNumber);
}

std::vector<std::string> petDecodeStrings(const kw::JSONValue& value, const std::string& path) {
  return petDecodeArray<std::string>(value, path, petDecodeString);
}

std::map<std::string, double> petDecodeNumberMap(const kw::JSONValue& value, const std::string& path) {
  return petDecodeMap<double>(value, path, petDecodeNumber);
}

std::map<std::string, std::int64_t> petDecodeIntegerMap(const kw::JSONValue& value, const std::string& path) {
  return petDecodeMap<std::int64_t>(value, path, petDecodeInteger);
}

std::map<std::string, std::string> petDecodeStringMap(const kw::JSONValue& value, const std::string& path) {
  return petDecodeMap<std::string>(value, path, petDecodeString);
}

std::vector<std::vector<double>> petDecodeNumberLists(const kw::JSONValue& value, const std::string& path) {
  return petDecodeArray<std::vector<double>>(value, path, petDecodeNumbers);
}

std::pair<std::string, const kw::JSONValue*> petNamedPair(const kw::JSONValue& value, const std::string& path) {
  const auto& items = petExpectArray(value, path);
  if (items.size() > 2) {
    throw PetDecodingError(PetDecodingError::Kind::dataCorrupted, path, "Expected [name, value]");
  }
  if (items.size() < 2) {
    throw PetDecodingError(PetDecodingError::Kind::valueNotFound, path,
                           "Expected a name and a value at " + where(path));
  }
  std::string name = petDecodeString(items[0], path + "[0]");
  if (items[1].isNull()) mismatch(items[1], path + "[1]", "a value");
  return {std::move(name), &items[1]};
}

PetObjectReader::PetObjectReader(const kw::JSONValue& value, std::string path)
    : object_(&petExpectObject(value, path)), path_(std::move(path)) {}

const kw::JSONValue& PetObjectReader::required(std::string_view key) const {
  auto it = object_->find(key);
  if (it == object_->end()) {
    throw PetDecodingError(PetDecodingError::Kind::keyNotFound, pathOf(key),
                           "No value for key \"" + std::string(key) + "\" at " + where(path_));
  }
  if (it->second.isNull()) {
    throw PetDecodingError(PetDecodingError::Kind::valueNotFound, pathOf(key),
                           "Null value for key \"" + std::string(key) + "\" at " + where(path_));
  }
  return it->second;
}

const kw::JSONValue* PetObjectReader::optional(std::string_view key) const {
  auto it = object_->find(key);
  if (it == object_->end() || it->second.isNull()) return nullptr;
  return &it->second;
}
