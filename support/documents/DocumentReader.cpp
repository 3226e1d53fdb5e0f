#include "support/documents/DocumentReader.h"

#include "support/Numeric.h"
#include "support/documents/ClientDataError.h"

namespace kw {
namespace {

const char* kindName(const JSONValue& v) {
  switch (v.kind()) {
    case JSONValue::Kind::object: return "an object";
    case JSONValue::Kind::array: return "an array";
    case JSONValue::Kind::string: return "a string";
    case JSONValue::Kind::number: return "a number";
    case JSONValue::Kind::boolean: return "a bool";
    case JSONValue::Kind::null: return "null";
  }
  return "a value";
}

std::string describePath(const std::string& path) { return path.empty() ? "the top level" : path; }

}  // namespace

DocumentReader::DocumentReader(const JSONValue& value, std::string path) : value_(&value), path_(std::move(path)) {
  if (!value.isObject()) mismatch("an object", value, path_);
}

void DocumentReader::mismatch(const char* expected, const JSONValue& found, const std::string& path) {
  throw DocumentDecodingError("Expected " + std::string(expected) + " at " + describePath(path) + " but found " +
                              kindName(found) + ".");
}

std::string DocumentReader::pathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

const JSONValue& DocumentReader::require(std::string_view key) const {
  const JSONValue* member = value_->find(key);
  if (member == nullptr) {
    throw DocumentDecodingError("No value for the key \"" + std::string(key) + "\" at " + describePath(path_) + ".");
  }
  return *member;
}

std::string DocumentReader::expectString(const JSONValue& value, const std::string& path) {
  if (!value.isString()) mismatch("a string", value, path);
  return value.text();
}

double DocumentReader::expectNumber(const JSONValue& value, const std::string& path) {
  std::optional<double> d = value.number();
  if (!d) mismatch("a number", value, path);
  return *d;
}

std::int64_t DocumentReader::expectInteger(const JSONValue& value, const std::string& path) {
  std::optional<double> d = value.number();
  if (!d) mismatch("an integer", value, path);
  // An integer literal beyond 2^53 would have been rounded as a double; its
  // exact value is kept beside it when it fits 64 bits.
  const JSONValue::Number* n = value.numberPayload();
  if (n->form == JSONNumberForm::integer) return n->exact;
  if (std::optional<std::int64_t> exact = exactInt64(*d); exact && n->form != JSONNumberForm::bigInteger) {
    return *exact;
  }
  throw DocumentDecodingError("The number at " + describePath(path) + " does not fit a 64-bit integer.");
}

std::string DocumentReader::string(std::string_view key) const { return expectString(require(key), pathOf(key)); }

std::optional<std::string> DocumentReader::optionalString(std::string_view key) const {
  const JSONValue* member = value_->find(key);
  if (member == nullptr || member->isNull()) return std::nullopt;
  return expectString(*member, pathOf(key));
}

double DocumentReader::number(std::string_view key) const { return expectNumber(require(key), pathOf(key)); }

std::int64_t DocumentReader::integer(std::string_view key) const { return expectInteger(require(key), pathOf(key)); }

bool DocumentReader::boolean(std::string_view key) const {
  const JSONValue& member = require(key);
  if (!member.isBool()) mismatch("a bool", member, pathOf(key));
  return *member.boolean();
}

const JSONValue& DocumentReader::requireArray(std::string_view key) const {
  const JSONValue& member = require(key);
  if (!member.isArray()) mismatch("an array", member, pathOf(key));
  return member;
}

std::vector<std::string> DocumentReader::strings(std::string_view key) const {
  const JSONValue::Array& items = *requireArray(key).array();
  std::vector<std::string> out;
  out.reserve(items.size());
  std::string base = pathOf(key);
  for (std::size_t i = 0; i < items.size(); ++i) {
    out.push_back(expectString(items[i], base + "[" + std::to_string(i) + "]"));
  }
  return out;
}

std::optional<std::vector<std::string>> DocumentReader::optionalStrings(std::string_view key) const {
  const JSONValue* member = value_->find(key);
  if (member == nullptr || member->isNull()) return std::nullopt;
  return strings(key);
}

std::vector<double> DocumentReader::expectNumbers(const JSONValue& value, const std::string& path) {
  if (!value.isArray()) mismatch("an array", value, path);
  const JSONValue::Array& items = *value.array();
  std::vector<double> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    out.push_back(expectNumber(items[i], path + "[" + std::to_string(i) + "]"));
  }
  return out;
}

std::vector<double> DocumentReader::numbers(std::string_view key) const {
  return expectNumbers(require(key), pathOf(key));
}

const JSONValue::Object& DocumentReader::members(std::string_view key) const {
  const JSONValue& member = require(key);
  if (!member.isObject()) mismatch("an object", member, pathOf(key));
  return *member.object();
}

std::map<std::string, std::string> DocumentReader::stringMap(std::string_view key) const {
  std::map<std::string, std::string> out;
  std::string base = pathOf(key);
  for (const auto& [name, value] : members(key)) out.emplace(name, expectString(value, base + "." + name));
  return out;
}

DocumentReader DocumentReader::object(std::string_view key) const { return DocumentReader(require(key), pathOf(key)); }

std::vector<DocumentReader> DocumentReader::objects(std::string_view key) const {
  const JSONValue::Array& items = *requireArray(key).array();
  std::vector<DocumentReader> out;
  out.reserve(items.size());
  std::string base = pathOf(key);
  for (std::size_t i = 0; i < items.size(); ++i) out.emplace_back(items[i], base + "[" + std::to_string(i) + "]");
  return out;
}

}  // namespace kw
