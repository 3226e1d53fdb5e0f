// The capture calls of the session: batch uploads and their receipts, the
// capture permission with its screen and coding-agent switches, and the
// coding agents' waits.

#include "backend/chat/ChatWire.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CaptureTime.h"
#include "backend/session/NativeBackendRoute.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using Client = std::shared_ptr<BackendClient>;

std::string pathOf(NativeBackendRoute route) { return std::string(route.path()); }

// An answer as a capture record. Whatever goes wrong, the record's own
// failure included, the caller sees only "invalid_capture_response", with
// the outcome unknown when the request was a change. The answer goes
// through its JSON text first, as the backend's decoder would read it, so a
// number the text cannot carry exactly is refused the same way.
template <class Record>
Record captureDecoded(const JSONValue& answer, bool submitted) {
  try {
    return Record::decode(parseJSON(writeJSON(answer)));
  } catch (const std::exception&) {
    throw BackendFailure("invalid_capture_response", std::nullopt, submitted);
  }
}

BackendFailure invalidReceipt(bool outcomeUnknown) {
  return BackendFailure("invalid_capture_receipt", std::nullopt, outcomeUnknown);
}

Task<ScreenCaptureReceipt> uploaded(Client client, ScreenCaptureBatch batch) {
  JSONValue body = batch.wire(client->binding().generation);  // too large: nothing is sent
  auto post = client->application(pathOf(NativeBackendRoute::activityBatches), {}, std::move(body));
  JSONValue answer = co_await post;
  ScreenCaptureReceipt receipt = captureDecoded<ScreenCaptureReceipt>(answer, true);
  if (receipt.operationId() != batch.operationId() || receipt.factIds().size() != batch.facts().size()) {
    throw invalidReceipt(true);
  }
  co_return receipt;
}

Task<ScreenCapturePermission> permissionRead(Client client) {
  auto read = client->application(pathOf(NativeBackendRoute::activityCapture), {}, std::nullopt);
  JSONValue answer = co_await read;
  co_return captureDecoded<ScreenCapturePermission>(answer, false);
}

Task<ScreenCapturePermission> permissionSet(Client client, bool enabled, std::int64_t revision,
                                            std::string operationId) {
  if (!capture::isSafeInteger(revision) || !NativeDomainWire::isIdentifier(operationId)) {
    throw BackendFailure("invalid_capture_permission");
  }
  JSONValue body = JSONValue::object({{"generation", client->binding().generation},
                                      {"operationId", operationId},
                                      {"expectedRevision", revision},
                                      {"enabled", enabled}});
  auto post = client->application(pathOf(NativeBackendRoute::activityCapture), {}, std::move(body));
  JSONValue answer = co_await post;
  ScreenCapturePermission permission = captureDecoded<ScreenCapturePermission>(answer, true);
  if (permission.enabled() != enabled) throw BackendFailure("invalid_capture_response", std::nullopt, true);
  co_return permission;
}

Task<ScreenCaptureReceipt> receiptRead(Client client, std::string operationId) {
  if (!NativeDomainWire::isIdentifier(operationId)) throw BackendFailure("invalid_capture_query");
  auto read =
      client->application(pathOf(NativeBackendRoute::activityReceipt), {{"operationId", operationId}}, std::nullopt);
  JSONValue answer = co_await read;
  ScreenCaptureReceipt receipt = captureDecoded<ScreenCaptureReceipt>(answer, false);
  if (receipt.operationId() != operationId) throw invalidReceipt(false);
  co_return receipt;
}

Task<ScreenCaptureReceipt> agentFactUploaded(Client client, NativeExternalAgentFact fact) {
  const std::string& generation = client->binding().generation;
  JSONValue body = fact.wire(generation);
  auto post = client->application(pathOf(NativeBackendRoute::activityBatches), {}, std::move(body));
  JSONValue answer = co_await post;
  // Every failure of this answer is a receipt failure: the fact may be
  // stored, and the receiver asks again under the same id.
  std::optional<ScreenCaptureReceipt> receipt;
  try {
    receipt = ScreenCaptureReceipt::decode(parseJSON(writeJSON(answer)));
  } catch (const std::exception&) {
    throw invalidReceipt(true);
  }
  if (receipt->generation() != generation || receipt->operationId() != fact.sourceId() ||
      receipt->factIds().size() != 1) {
    throw invalidReceipt(true);
  }
  co_return std::move(*receipt);
}

Task<ScreenCapturePermission> agentPermissionSet(Client client, bool enabled, std::string operationId) {
  auto read = permissionRead(client);
  ScreenCapturePermission current = co_await read;
  const std::string& generation = client->binding().generation;
  // The screen switch goes back as it is, so this change touches intake only.
  JSONValue body = JSONValue::object({{"generation", generation},
                                      {"operationId", operationId},
                                      {"expectedRevision", current.revision()},
                                      {"enabled", current.enabled()},
                                      {"externalAgentEnabled", enabled}});
  auto post = client->application(pathOf(NativeBackendRoute::activityCapture), {}, std::move(body));
  JSONValue answer = co_await post;
  ScreenCapturePermission permission = captureDecoded<ScreenCapturePermission>(answer, true);
  if (permission.generation() != generation || permission.externalAgentEnabled() != enabled) {
    throw BackendFailure("invalid_capture_response", std::nullopt, true);
  }
  co_return permission;
}

bool isUnitsWithin(const JSONValue& value, std::size_t low, std::size_t high) {
  if (!value.isString()) return false;
  std::size_t units = text::utf16Length(*value.string());
  return units >= low && units <= high;
}

bool isIdentifierText(const JSONValue& value) {
  return value.isString() && NativeDomainWire::isIdentifier(*value.string());
}

void validateAgentWait(const JSONValue& request) {
  const JSONValue* action = request.find("action");
  const bool waiting = action && action->isString() && *action->string() == "waiting";
  if (waiting) {
    NativeDomainWire::exact(request, {"operationId", "waitId", "action", "sessionId", "actor", "workspaceLabel", "kind",
                                      "actionSummary", "occurredAt"});
  } else {
    NativeDomainWire::exact(request, {"operationId", "waitId", "action"});
  }
  auto at = [&](std::string_view name) -> const JSONValue& { return *request.find(name); };
  bool valid = isIdentifierText(at("operationId")) && isIdentifierText(at("waitId"));
  if (waiting) {
    valid = valid && isIdentifierText(at("sessionId")) && session::isOneOf(&at("actor"), {"Claude Code", "Codex"}) &&
            session::isOneOf(&at("kind"), {"permission", "question", "idle"}) &&
            isUnitsWithin(at("workspaceLabel"), 1, 160) && isUnitsWithin(at("actionSummary"), 0, 160) &&
            NativeDomainWire::isCount(at("occurredAt"));
  } else {
    valid = valid && session::isOneOf(&at("action"), {"clear"});
  }
  if (!valid) throw BackendFailure("invalid_agent_wait");
}

Task<void> agentWaitSent(Client client, JSONValue request) {
  validateAgentWait(request);
  const std::string& generation = client->binding().generation;
  JSONValue body = request;
  body.mutableObject()->insert_or_assign("generation", generation);
  auto post = client->application(pathOf(NativeBackendRoute::agentWaits), {}, std::move(body));
  JSONValue answer = co_await post;
  // Wrong member names keep their code but, like every other fault of this
  // answer, leave the outcome unknown: the wait may have been recorded.
  const JSONValue::Object* members = answer.object();
  if (!members || !ChatWire::hasKeys(*members, {"generation", "operationId", "waitId", "status"}, {})) {
    throw BackendFailure("invalid_domain_response", std::nullopt, true);
  }
  auto echoes = [&](std::string_view name, const JSONValue& expected) {
    const JSONValue& member = *answer.find(name);
    return member.isString() && expected.isString() && *member.string() == *expected.string();
  };
  if (!echoes("generation", JSONValue(generation)) || !echoes("operationId", *request.find("operationId")) ||
      !echoes("waitId", *request.find("waitId")) ||
      !session::isOneOf(answer.find("status"), {"accepted", "cleared", "expired", "suppressed"})) {
    throw BackendFailure("invalid_agent_wait_receipt", std::nullopt, true);
  }
}

}  // namespace

Task<ScreenCaptureReceipt> NativeBackendSession::submitScreenBatch(ScreenCaptureBatch batch) const {
  return uploaded(client_, std::move(batch));
}

Task<ScreenCapturePermission> NativeBackendSession::screenCapturePermission() const { return permissionRead(client_); }

Task<ScreenCapturePermission> NativeBackendSession::setScreenCapturePermission(bool enabled, std::int64_t revision,
                                                                               std::string operationId) const {
  return permissionSet(client_, enabled, revision, std::move(operationId));
}

Task<ScreenCaptureReceipt> NativeBackendSession::screenCaptureReceipt(std::string operationId) const {
  return receiptRead(client_, std::move(operationId));
}

Task<ScreenCaptureReceipt> NativeBackendSession::submitExternalAgentFact(NativeExternalAgentFact fact) const {
  return agentFactUploaded(client_, std::move(fact));
}

Task<ScreenCapturePermission> NativeBackendSession::setExternalAgentPermission(bool enabled,
                                                                               std::string operationId) const {
  return agentPermissionSet(client_, enabled, std::move(operationId));
}

Task<void> NativeBackendSession::submitAgentWait(JSONValue request) const {
  return agentWaitSent(client_, std::move(request));
}

}  // namespace kw
