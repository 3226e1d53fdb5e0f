#include "character/mesh/MeshRulesReader.h"

#include <cmath>

#include "support/json/JSON.h"

namespace kw::mesh {

namespace {

const JSONValue& nullValue() {
  static const JSONValue value;
  return value;
}

}  // namespace

JSONValue MeshRulesReader::document(const char* text) {
  if (text == nullptr) refuse("No text");
  std::optional<JSONValue> parsed = tryParseJSON(text);
  if (!parsed || !parsed->isObject()) refuse("Not a JSON object");
  return std::move(*parsed);
}

const JSONValue& MeshRulesReader::member(const JSONValue& object, std::string_view key) {
  if (!object.isObject()) refuse("Not an object");
  const JSONValue* found = object.find(key);
  return found == nullptr ? nullValue() : *found;
}

const JSONValue::Object& MeshRulesReader::object(const JSONValue& value) {
  const JSONValue::Object* found = value.object();
  if (found == nullptr) refuse("Not an object");
  return *found;
}

const JSONValue::Array& MeshRulesReader::array(const JSONValue& value) {
  const JSONValue::Array* found = value.array();
  if (found == nullptr) refuse("Not an array");
  return *found;
}

std::string MeshRulesReader::name(const JSONValue& value) const {
  const std::string* text = value.string();
  if (text == nullptr || text->empty()) refuse(messages_.name);
  return *text;
}

double MeshRulesReader::number(const JSONValue& value) const {
  if (const std::optional<bool> flag = value.boolean()) return *flag ? 1.0 : 0.0;
  const std::optional<double> n = value.number();
  if (!n || !std::isfinite(*n)) refuse(messages_.number);
  return *n;
}

std::vector<std::string> MeshRulesReader::names(const JSONValue& value) const {
  const JSONValue::Array* items = value.array();
  if (items == nullptr) refuse(messages_.names);
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const JSONValue& item : *items) out.push_back(name(item));
  return out;
}

}  // namespace kw::mesh
