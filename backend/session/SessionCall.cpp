#include "backend/session/SessionCall.h"

#include "backend/domainwire/NativeDomainWire.h"
#include "support/text/Text.h"

namespace kw::session {

// The client's task holds the client for as long as it runs.
Task<JSONValue> read(const BackendClient& client, NativeBackendRoute route, QueryItems query) {
  return client.application(std::string(route.path()), std::move(query), std::nullopt);
}

Task<JSONValue> write(const BackendClient& client, NativeBackendRoute route, JSONValue body) {
  return client.application(std::string(route.path()), {}, std::move(body));
}

void refuse(std::string code) { throw NativeDomainWire::failure(std::move(code)); }

void require(bool accepted, const char* code) {
  if (!accepted) refuse(code);
}

JSONValue::Object mutationBody(const BackendClient& client) {
  return JSONValue::Object{{"generation", JSONValue(client.binding().generation)}};
}

bool isText(const JSONValue* value, std::string_view expected) {
  const std::string* text = value ? value->string() : nullptr;
  return text && text::canonicallyEqual(*text, expected);
}

bool isOneOf(const JSONValue* value, std::initializer_list<std::string_view> words) {
  const std::string* text = value ? value->string() : nullptr;
  return text && text::isOneOf(*text, words);
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high) noexcept { return value >= low && value <= high; }

}  // namespace kw::session
