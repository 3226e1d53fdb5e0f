// The settings and character documents and the list of chat sessions.
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/domainwire/ProfileDocuments.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"

namespace kw {

namespace {

using Route = NativeBackendRoute;
using Check = void (*)(const JSONValue&);

Task<JSONValue> readDocument(std::shared_ptr<BackendClient> client, Route route, Check check) {
  auto call = session::read(*client, route);
  JSONValue answer = co_await call;
  check(answer);
  co_return answer;
}

// The answer to a patch is the whole updated document, checked as a read's.
Task<JSONValue> patchDocument(std::shared_ptr<BackendClient> client, Route route, Check patchRule, Check documentRule,
                              JSONValue patch, std::int64_t revision, std::string operationId) {
  // The patch rule first: its code wins over a bad revision or id.
  patchRule(patch);
  session::require(revision >= 0 && NativeDomainWire::isIdentifier(operationId), "invalid_domain_mutation");
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", std::move(operationId));
  body.emplace("expectedRevision", JSONValue(revision));
  body.emplace("patch", std::move(patch));
  auto call = session::write(*client, route, JSONValue(std::move(body)));
  JSONValue answer = co_await call;
  session::checkReceipt([&] { documentRule(answer); });
  co_return answer;
}

Task<JSONValue> conversationPage(std::shared_ptr<BackendClient> client, std::int64_t limit,
                                 std::optional<std::string> cursor) {
  session::require(session::within(limit, 1, 100) && session::absentOr(cursor, NativeDomainWire::isCursor),
                   "invalid_page_query");
  session::QueryItems query{{"limit", session::decimal(limit)}};
  if (cursor) query.emplace_back("cursor", std::move(*cursor));
  auto call = session::read(*client, Route::chatSessions, std::move(query));
  JSONValue answer = co_await call;
  NativeDomainWire::conversations(answer);
  co_return answer;
}

}  // namespace

Task<JSONValue> NativeBackendSession::settings() const {
  return readDocument(client_, Route::settings, NativeDomainWire::settings);
}

Task<JSONValue> NativeBackendSession::updateSettings(JSONValue patch, std::int64_t revision,
                                                     std::string operationId) const {
  return patchDocument(client_, Route::settings, NativeDomainWire::settingsPatch, NativeDomainWire::settings,
                       std::move(patch), revision, std::move(operationId));
}

Task<JSONValue> NativeBackendSession::character() const {
  return readDocument(client_, Route::character, NativeDomainWire::character);
}

Task<JSONValue> NativeBackendSession::updateCharacter(JSONValue patch, std::int64_t revision,
                                                      std::string operationId) const {
  return patchDocument(client_, Route::character, NativeDomainWire::characterPatch, NativeDomainWire::character,
                       std::move(patch), revision, std::move(operationId));
}

Task<JSONValue> NativeBackendSession::conversations(std::int64_t limit, std::optional<std::string> cursor) const {
  return conversationPage(client_, limit, std::move(cursor));
}

}  // namespace kw
