// What the character remembers (clear, forget, undo) and the user's history
// entries (pages, one entry, create, update and delete).
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/domainwire/ProfileDocuments.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "support/base/UUID.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using Route = NativeBackendRoute;
namespace wire = NativeDomainWire;

constexpr const char* kMemoryReceipt = "invalid_memory_receipt";
constexpr const char* kHistoryQuery = "invalid_history_query";

// The shared step of the memory calls: the gate, the body, the post. The
// answer is returned unchecked; the memory routes echo no generation.
Task<JSONValue> memoryMutation(std::shared_ptr<BackendClient> client, bool memoryV2, Route route,
                               std::string operationId, JSONValue::Object own) {
  // One code for both: an old backend and a bad id look alike to the caller.
  session::require(memoryV2 && wire::isIdentifier(operationId), "memory_v2_unavailable");
  JSONValue::Object body = std::move(own);
  for (auto& [name, value] : session::mutationBody(*client)) body.insert_or_assign(name, std::move(value));
  body.insert_or_assign("operationId", JSONValue(std::move(operationId)));
  auto call = session::write(*client, route, JSONValue(std::move(body)));
  co_return co_await call;
}

Task<JSONValue> clear(std::shared_ptr<BackendClient> client, bool memoryV2, std::string operationId) {
  auto call = memoryMutation(std::move(client), memoryV2, Route::memoryClear, std::move(operationId), {});
  JSONValue answer = co_await call;
  session::checkReceipt([&] {
    wire::exact(answer, {"clearedAt", "sessionId"});
    const std::string* sessionId = answer.find("sessionId")->string();
    session::require(wire::isCount(*answer.find("clearedAt")) && sessionId && wire::isIdentifier(*sessionId),
                     kMemoryReceipt);
  });
  co_return answer;
}

Task<JSONValue> forget(std::shared_ptr<BackendClient> client, bool memoryV2, std::string itemId,
                       std::string operationId) {
  // The item before the gate: a bad item is the caller's own mistake.
  session::require(wire::isIdentifier(itemId), "invalid_memory_item");
  auto call = memoryMutation(std::move(client), memoryV2, Route::memoryItemsForget, std::move(operationId),
                             {{"itemId", JSONValue(itemId)}});
  JSONValue answer = co_await call;
  session::checkReceipt([&] {
    wire::exact(answer, {"itemId", "undoToken"});
    const std::string* token = answer.find("undoToken")->string();
    session::require(session::isText(answer.find("itemId"), itemId) && token && wire::isIdentifier(*token, 256),
                     kMemoryReceipt);
  });
  co_return answer;
}

Task<JSONValue> undo(std::shared_ptr<BackendClient> client, bool memoryV2, std::string undoToken, std::string itemId,
                     std::string operationId) {
  session::require(wire::isIdentifier(undoToken, 256) && wire::isIdentifier(itemId), "invalid_memory_item");
  // The backend finds the item by its token; the id only checks the answer.
  auto call = memoryMutation(std::move(client), memoryV2, Route::memoryItemsUndo, std::move(operationId),
                             {{"undoToken", JSONValue(std::move(undoToken))}});
  JSONValue answer = co_await call;
  session::checkReceipt([&] {
    wire::exact(answer, {"itemId", "state"});
    session::require(session::isText(answer.find("itemId"), itemId) && session::isText(answer.find("state"), "kept"),
                     kMemoryReceipt);
  });
  co_return answer;
}

// A text member of the history query: at most 4096 UTF-16 units.
const std::string& queryText(const JSONValue& value) {
  const std::string* text = value.string();
  session::require(text && text::utf16Length(*text) <= 4096, kHistoryQuery);
  return *text;
}

session::QueryItems historyQuery(const JSONValue::Object& query) {
  session::QueryItems items;
  // The object's members are in ascending name order, the order the
  // backend's cache keys expect.
  for (const auto& [name, value] : query) {
    if (name == "limit") {
      session::require(wire::isCount(value) && *value.number() >= 1 && *value.number() <= 100, kHistoryQuery);
      items.emplace_back(name, session::decimal(static_cast<std::int64_t>(*value.number())));
    } else if (name == "cursor") {
      if (value.isNull()) continue;
      items.emplace_back(name, queryText(value));
    } else if (name == "fromDay" || name == "toDay") {
      const std::string& day = queryText(value);
      session::require(wire::isDay(day), kHistoryQuery);
      items.emplace_back(name, day);
    } else if (name == "undated") {
      session::require(value.isBool(), kHistoryQuery);
      items.emplace_back(name, *value.boolean() ? "true" : "false");
    } else {
      session::refuse(kHistoryQuery);
    }
  }
  return items;
}

Task<JSONValue> entries(std::shared_ptr<BackendClient> client, JSONValue::Object query) {
  session::QueryItems items = historyQuery(query);
  auto call = session::read(*client, Route::history, std::move(items));
  JSONValue answer = co_await call;
  wire::exact(answer, {"generation", "entries", "nextCursor"});
  wire::historyPage(answer);
  co_return answer;
}

Task<JSONValue> entry(std::shared_ptr<BackendClient> client, std::string id) {
  session::require(!id.empty() && text::utf16Length(id) <= 160, "invalid_history_id");
  auto call = session::read(*client, Route::historyDetail, {{"id", id}});
  JSONValue answer = co_await call;
  wire::exact(answer, {"generation", "entry"});
  const JSONValue& found = *answer.find("entry");
  wire::historyEntry(found, true);
  if (!found.isNull()) session::require(session::isText(found.find("id"), id), "invalid_history_entry");
  co_return found;
}

Task<JSONValue> operation(std::shared_ptr<BackendClient> client, std::string action, JSONValue input) {
  const JSONValue* operationId = input.find("operationId");
  session::require(text::isOneOf(action, {"create", "update", "delete"}) && operationId && operationId->string() &&
                       isUUIDText(*operationId->string()),
                   "invalid_history_operation");
  // Only the member names are checked; the values are the backend's to judge.
  if (action == "create") {
    wire::exact(input, {"operationId", "title", "body"}, {"logicalDay"});
  } else if (action == "update") {
    wire::exact(input, {"operationId", "id", "expectedRevision", "patch"});
  } else {
    wire::exact(input, {"operationId", "id", "expectedRevision"});
  }
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("action", action);
  body.emplace("input", std::move(input));
  auto call = session::write(*client, Route::historyOperations, JSONValue(std::move(body)));
  JSONValue answer = co_await call;
  session::checkReceipt([&] { wire::exact(answer, {"generation", "action", "result"}); });
  const BackendFailure wrongAnswer("invalid_history_response", std::nullopt, true);
  if (!session::isText(answer.find("action"), action)) throw wrongAnswer;
  const JSONValue& result = *answer.find("result");
  if (action == "delete") {
    session::checkReceipt([&] { wire::exact(result, {"deleted"}); });
    if (result.find("deleted")->boolean() != std::optional<bool>(true)) throw wrongAnswer;
  } else {
    session::checkReceipt([&] { wire::historyEntry(result, action == "create"); });
  }
  co_return result;
}

}  // namespace

Task<JSONValue> NativeBackendSession::clearMemory(std::string operationId) const {
  return clear(client_, capabilities_.contains("memory.v2"), std::move(operationId));
}

Task<JSONValue> NativeBackendSession::forgetMemory(std::string itemId, std::string operationId) const {
  return forget(client_, capabilities_.contains("memory.v2"), std::move(itemId), std::move(operationId));
}

Task<JSONValue> NativeBackendSession::undoMemory(std::string undoToken, std::string itemId,
                                                 std::string operationId) const {
  return undo(client_, capabilities_.contains("memory.v2"), std::move(undoToken), std::move(itemId),
              std::move(operationId));
}

Task<JSONValue> NativeBackendSession::historyEntries(JSONValue::Object query) const {
  return entries(client_, std::move(query));
}

Task<JSONValue> NativeBackendSession::historyEntry(std::string id) const { return entry(client_, std::move(id)); }

Task<JSONValue> NativeBackendSession::historyOperation(std::string action, JSONValue input) const {
  return operation(client_, std::move(action), std::move(input));
}

}  // namespace kw
