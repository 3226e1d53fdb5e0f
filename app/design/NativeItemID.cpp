#include "app/design/NativeItemID.h"

#include "support/json/JSONValue.h"

namespace kw {

std::string nativeItemID(const JSONValue& item) { return item.text("id", ""); }

std::string nativeItemID(std::string_view prefix, std::string_view id) {
  if (prefix.empty()) return std::string(id);
  std::string identifier;
  identifier.reserve(prefix.size() + 1 + id.size());
  identifier.append(prefix).append("-").append(id);
  return identifier;
}

}  // namespace kw
