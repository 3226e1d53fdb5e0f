#include "support/json/JSONValue.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "support/base/Numeric.h"
#include "support/text/Text.h"

namespace kw {

namespace {
const std::string kEmptyString;
const JSONValue::Array kEmptyArray;
const JSONValue::Object kEmptyObject;

std::string defaultBooleanWord(bool value) { return value ? "是" : "否"; }

std::atomic<JSONValue::BooleanWords> gBooleanWords{&defaultBooleanWord};
}  // namespace

void JSONValue::setBooleanWords(BooleanWords words) noexcept {
  gBooleanWords.store(words ? words : &defaultBooleanWord, std::memory_order_release);
}

JSONValue::Kind JSONValue::kind() const noexcept {
  // The variant's alternatives are declared in the order of Kind.
  return static_cast<Kind>(storage_.index());
}

std::optional<double> JSONValue::number() const noexcept {
  if (auto* n = std::get_if<Number>(&storage_)) return n->value;
  return std::nullopt;
}

std::optional<bool> JSONValue::boolean() const noexcept {
  if (auto* b = std::get_if<bool>(&storage_)) return *b;
  return std::nullopt;
}

const std::string& JSONValue::text() const noexcept {
  auto* s = string();
  return s ? *s : kEmptyString;
}

const JSONValue::Array& JSONValue::values() const noexcept {
  auto* a = array();
  return a ? *a : kEmptyArray;
}

const JSONValue::Object& JSONValue::dictionary() const noexcept {
  auto* o = object();
  return o ? *o : kEmptyObject;
}

std::string JSONValue::readable() const {
  switch (kind()) {
    case Kind::boolean:
      return gBooleanWords.load(std::memory_order_acquire)(std::get<bool>(storage_));
    case Kind::number: {
      double x = std::get<Number>(storage_).value;
      if (auto i = exactInt64(x)) return std::to_string(*i);
      if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
      // printf shows a NaN's sign bit ("-nan"); a NaN has no sign to show.
      if (std::isnan(x)) return "nan";
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.2f", x);  // the C locale: we never call setlocale
      return buf;
    }
    case Kind::string:
      return std::get<std::string>(storage_);
    default:
      return "\u2014";
  }
}

const JSONValue* JSONValue::find(std::string_view key) const noexcept {
  auto* o = object();
  if (!o) return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

std::string JSONValue::text(std::string_view key, std::string_view fallback) const {
  if (auto* v = find(key))
    if (auto* s = v->string()) return *s;
  return std::string(fallback);
}

double JSONValue::number(std::string_view key, double fallback) const noexcept {
  if (auto* v = find(key))
    if (auto n = v->number()) return *n;
  return fallback;
}

bool JSONValue::flag(std::string_view key, bool fallback) const noexcept {
  if (auto* v = find(key))
    if (auto b = v->boolean()) return *b;
  return fallback;
}

const JSONValue::Array& JSONValue::list(std::string_view key) const noexcept {
  if (auto* v = find(key))
    if (auto* a = v->array()) return *a;
  return kEmptyArray;
}

std::string JSONValue::firstText(std::initializer_list<std::string_view> keys, std::string_view fallback) const {
  for (auto key : keys)
    if (auto* v = find(key))
      if (auto* s = v->string(); s && !s->empty()) return *s;
  return std::string(fallback);
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  if (a.storage_.index() != b.storage_.index()) return false;
  switch (a.kind()) {
    case JSONValue::Kind::object: {
      auto& x = std::get<JSONValue::Object>(a.storage_);
      auto& y = std::get<JSONValue::Object>(b.storage_);
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !(i->second == j->second)) return false;
      return true;
    }
    case JSONValue::Kind::array:
      return std::get<JSONValue::Array>(a.storage_) == std::get<JSONValue::Array>(b.storage_);
    case JSONValue::Kind::string:
      return text::canonicallyEqual(std::get<std::string>(a.storage_), std::get<std::string>(b.storage_));
    case JSONValue::Kind::number:
      return std::get<JSONValue::Number>(a.storage_).value == std::get<JSONValue::Number>(b.storage_).value;
    case JSONValue::Kind::boolean:
      return std::get<bool>(a.storage_) == std::get<bool>(b.storage_);
    case JSONValue::Kind::null:
      return true;
  }
  return false;
}

}  // namespace kw
