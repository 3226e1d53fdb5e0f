#include "backend/clientrules/RecordFields.h"

#include <cmath>

namespace kw::clientrules {

void reject() { throw InvalidInput{}; }

namespace {
const JSONValue::Object& objectOf(const JSONValue& v) {
  const auto* o = v.object();
  if (!o) reject();
  return *o;
}
}  // namespace

RecordFields::RecordFields(const JSONValue& value) : object_(objectOf(value)) {}

const JSONValue& RecordFields::required(std::string_view key) {
  const JSONValue* v = optional(key);
  if (!v) reject();
  return *v;
}

const JSONValue* RecordFields::optional(std::string_view key) {
  auto it = object_.find(key);
  if (it == object_.end()) return nullptr;
  ++taken_;
  return it->second.isNull() ? nullptr : &it->second;
}

void RecordFields::skip(std::string_view key) {
  if (object_.find(key) != object_.end()) ++taken_;
}

std::string RecordFields::requiredString(std::string_view key) { return asString(required(key)); }

std::optional<std::string> RecordFields::optionalString(std::string_view key) {
  const JSONValue* v = optional(key);
  if (!v) return std::nullopt;
  return asString(*v);
}

void RecordFields::finish() const {
  // The reader refuses repeated keys, so counting the keys taken is enough.
  if (taken_ != object_.size()) reject();
}

std::string asString(const JSONValue& v) {
  const auto* s = v.string();
  if (!s) reject();
  return *s;
}

std::uint64_t asUnsigned64(const JSONValue& v) {
  const auto* n = v.numberPayload();
  if (!n) reject();
  if (n->form == JSONNumberForm::integer) {
    // "-0" counts as negative: it is written with a sign.
    if (n->exact < 0 || std::signbit(n->value)) reject();
    return static_cast<std::uint64_t>(n->exact);
  }
  if (n->form == JSONNumberForm::bigInteger && n->unsignedExact != 0) return n->unsignedExact;
  reject();
}

double asDouble(const JSONValue& v) {
  const auto* n = v.numberPayload();
  if (!n) reject();
  return n->value;
}

}  // namespace kw::clientrules
