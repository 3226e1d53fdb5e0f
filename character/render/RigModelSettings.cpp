#include "character/render/RigModelSettings.h"

#include <optional>

#include "character/render/RigResources.h"
#include "support/base/Numeric.h"
#include "support/json/JSON.h"

namespace kw::render {

namespace {

[[noreturn]] void invalid() { throw RigLoadError("Invalid model settings"); }

std::string text(const JSONValue& v, const char* key, bool required) {
  const JSONValue* field = v.find(key);
  if (field == nullptr || field->isNull()) {
    if (required) invalid();
    return {};
  }
  if (!field->isString()) invalid();
  return field->text();
}

std::vector<std::string> texts(const JSONValue& v, const char* key) {
  std::vector<std::string> out;
  const JSONValue* field = v.find(key);
  if (field == nullptr) return out;
  if (!field->isArray()) invalid();
  for (const JSONValue& item : field->values()) {
    if (!item.isString() || item.text().empty()) invalid();
    out.push_back(item.text());
  }
  return out;
}

}  // namespace

RigModelSettings RigModelSettings::parse(const std::string& source) {
  const std::optional<JSONValue> doc = tryParseJSON(source);
  if (!doc || !doc->isObject()) invalid();
  if (doc->number("version", 0) != 1) invalid();
  RigModelSettings s;
  s.model = text(*doc, "model", true);
  if (s.model.empty()) invalid();
  s.physics = text(*doc, "physics", false);
  s.textures = texts(*doc, "textures");
  s.eyeBlink = texts(*doc, "eyeBlink");
  if (const JSONValue* seed = doc->find("blinkSeed")) {
    const std::optional<std::int64_t> exact = seed->number() ? kw::exactInt64(*seed->number()) : std::nullopt;
    if (!exact || *exact < 0 || *exact > UINT32_MAX) invalid();
    s.blinkSeed = static_cast<std::uint32_t>(*exact);
  }
  return s;
}

}  // namespace kw::render
