#include "app/design/NativeJSONTree.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "support/json/JSONValue.h"
#include "support/text/Text.h"

namespace kw {

namespace {

bool hasContent(const JSONValue& value) {
  if (const auto* object = value.object()) return !object->empty();
  if (const auto* array = value.array()) return !array->empty();
  return false;
}

bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string elementTitle(const JSONValue& element, std::size_t index) {
  for (std::string_view key : {"title", "summary", "id", "name"}) {
    const JSONValue* member = element.find(key);
    if (member && member->isString() && !member->text().empty()) return member->text();
  }
  return std::to_string(index + 1);
}

}  // namespace

std::vector<NativeJSONTreeRow> nativeJSONTreeRows(const JSONValue& value) {
  std::vector<NativeJSONTreeRow> rows;
  if (const auto* object = value.object(); object && !object->empty()) {
    // The map already holds its keys in UTF-8 byte order, which is code-point
    // order; only keys outside ASCII can move once normalised.
    std::vector<std::pair<std::string, const JSONValue::Object::value_type*>> keyed;
    keyed.reserve(object->size());
    bool reorder = false;
    for (const auto& member : *object) {
      if (isASCII(member.first)) {
        keyed.emplace_back(std::string(), &member);
      } else {
        keyed.emplace_back(text::nfc(member.first), &member);
        reorder = true;
      }
    }
    if (reorder) {
      auto sortKey = [](const auto& entry) -> const std::string& {
        return entry.first.empty() ? entry.second->first : entry.first;
      };
      std::stable_sort(keyed.begin(), keyed.end(),
                       [&](const auto& a, const auto& b) { return sortKey(a) < sortKey(b); });
    }
    rows.reserve(keyed.size());
    for (const auto& [normalised, member] : keyed) {
      const auto& [key, child] = *member;
      NativeJSONTreeRow row;
      row.id = key;
      row.title = key;
      if (hasContent(child)) {
        row.kind = NativeJSONTreeRow::Kind::group;
        row.child = &child;
      } else {
        row.kind = NativeJSONTreeRow::Kind::leaf;
        row.text = child.readable();
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  if (const auto* array = value.array(); array && !array->empty()) {
    rows.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
      NativeJSONTreeRow row;
      row.kind = NativeJSONTreeRow::Kind::group;
      row.id = std::to_string(i);
      row.title = elementTitle((*array)[i], i);
      row.child = &(*array)[i];
      rows.push_back(std::move(row));
    }
    return rows;
  }
  NativeJSONTreeRow line;
  line.text = value.readable();
  rows.push_back(std::move(line));
  return rows;
}

}  // namespace kw
