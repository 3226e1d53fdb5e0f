// The ambient deliveries: the page of queued deliveries, claims on playback
// deliveries, the acknowledgement of each stage and the cancel of a
// candidate.
#include <chrono>
#include <set>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "backend/session/WrittenAnswer.h"
#include "support/async/Cancellation.h"
#include "support/text/Text.h"

namespace kw {

namespace {

namespace wire = NativeDomainWire;
using Route = NativeBackendRoute;

constexpr std::size_t kPageSize = 20;

bool identity(const std::string& text) { return wire::isIdentifier(text, 128); }

// A member of a written answer that breaks its rule: the write was
// answered, so it may have taken effect.
void receiptRule(bool accepted, const char* code) {
  if (!accepted) throw BackendFailure(code, std::nullopt, true);
}

bool isAllowedAck(const std::string& stage, const std::string& outcome) {
  if (stage == "attention") return text::isOneOf(outcome, {"displayed", "approved", "rejected", "cancelled"});
  if (stage == "playback") return text::isOneOf(outcome, {"played", "rejected", "cancelled"});
  if (stage == "suggestions") return outcome == "dismissed";
  return false;
}

Task<std::vector<BackendDelivery>> fetch(std::shared_ptr<BackendClient> client,
                                         std::function<void(std::string)> skipped) {
  auto read = session::read(*client, Route::deliveries);
  JSONValue page = co_await read;
  wire::exact(page, {"generation", "items"});
  const JSONValue::Array* items = page.find("items")->array();
  if (!items || items->size() > kPageSize) throw wire::failure("invalid_delivery_page");
  std::vector<BackendDelivery> accepted;
  for (const JSONValue& item : *items) {
    if (std::optional<std::string> reason = BackendDelivery::problem(item)) {
      if (skipped) skipped(std::move(*reason));
      continue;
    }
    accepted.push_back(BackendDelivery::read(item));
  }
  // A delivery of another binding, or the same delivery twice, says the
  // page is not this device's queue: none of it is played.
  const std::string& generation = client->binding().generation;
  std::set<std::string> ids;
  for (const BackendDelivery& delivery : accepted) {
    if (delivery.generation != generation || !ids.insert(delivery.deliveryId).second) {
      throw wire::failure("binding_mismatch");
    }
  }
  co_return accepted;
}

Task<BackendDeliveryClaim> claim(std::shared_ptr<BackendClient> client, std::string id, std::string operationId,
                                 std::optional<std::string> releasing) {
  constexpr const char* code = "invalid_delivery_claim";
  session::require(identity(id) && identity(operationId) && session::absentOr(releasing, identity), code);
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", operationId);
  body.emplace("deliveryId", id);
  if (releasing) {
    body.emplace("action", "release");
    body.emplace("claimId", *releasing);
  }
  auto send = session::write(*client, Route::deliveriesClaim, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  const BackendDeliveryClaim receipt = checkWrittenAnswer([&] {
    wire::exact(answer, {"generation", "operationId", "deliveryId", "status", "claimId", "leaseUntil"});
    const JSONValue* claimId = answer.find("claimId");
    const JSONValue& leaseUntil = *answer.find("leaseUntil");
    receiptRule(session::isText(answer.find("generation"), client->binding().generation) &&
                    session::isText(answer.find("operationId"), operationId) &&
                    session::isText(answer.find("deliveryId"), id) &&
                    session::isText(answer.find("status"), releasing ? "released" : "claimed") && claimId->string() &&
                    identity(*claimId->string()) && (!releasing || *claimId->string() == *releasing) &&
                    wire::isCount(leaseUntil),
                code);
    return BackendDeliveryClaim{*claimId->string(), static_cast<std::int64_t>(*leaseUntil.number())};
  });
  if (!releasing) {
    // The lease is measured against this machine's wall clock: a claim
    // whose lease is already over when its receipt arrives is no claim.
    Executor& executor = co_await currentExecutor();
    const double now = std::chrono::duration<double, std::milli>(executor.clock().wallNow().time_since_epoch()).count();
    if (now >= static_cast<double>(receipt.leaseUntil)) throw wire::failure("claim_lost");
  }
  co_return receipt;
}

Task<std::string> acknowledge(std::shared_ptr<BackendClient> client, std::string id, std::string stage,
                              std::string outcome, std::string operationId, std::optional<std::string> claimId) {
  constexpr const char* code = "invalid_delivery_ack";
  session::require(identity(id) && identity(operationId) && isAllowedAck(stage, outcome), code);
  session::require(!claimId || (identity(*claimId) && stage == "playback"), code);
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", operationId);
  body.emplace("deliveryId", id);
  body.emplace("stage", stage);
  body.emplace("outcome", outcome);
  if (claimId) body.emplace("claimId", *claimId);
  auto send = session::write(*client, Route::deliveriesAck, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  co_return checkWrittenAnswer([&] {
    wire::exact(answer, {"generation", "operationId", "deliveryId", "status"});
    const std::string* status = answer.find("status")->string();
    receiptRule(session::isText(answer.find("operationId"), operationId) &&
                    session::isText(answer.find("deliveryId"), id) && status &&
                    text::isOneOf(*status, {"awaiting_attention", "queued", "rejected", "cancelled", "delivered"}),
                "invalid_delivery_receipt");
    return *status;
  });
}

Task<void> cancel(std::shared_ptr<BackendClient> client, std::string candidateId, std::string operationId) {
  session::require(identity(candidateId) && identity(operationId), "invalid_delivery_cancel");
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", operationId);
  body.emplace("candidateId", candidateId);
  auto send = session::write(*client, Route::deliveriesCancel, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  checkWrittenAnswer([&] {
    wire::exact(answer, {"generation", "operationId", "candidateId", "status"});
    receiptRule(session::isText(answer.find("operationId"), operationId) &&
                    session::isText(answer.find("candidateId"), candidateId) &&
                    session::isText(answer.find("status"), "cancelled"),
                "invalid_delivery_receipt");
  });
}

}  // namespace

Task<std::vector<BackendDelivery>> NativeBackendSession::deliveries(
    std::function<void(std::string reason)> skipped) const {
  return fetch(client_, std::move(skipped));
}

Task<BackendDeliveryClaim> NativeBackendSession::claimDelivery(std::string id, std::string operationId,
                                                               std::optional<std::string> releasing) const {
  return claim(client_, std::move(id), std::move(operationId), std::move(releasing));
}

Task<std::string> NativeBackendSession::acknowledgeDelivery(std::string id, std::string stage, std::string outcome,
                                                            std::string operationId,
                                                            std::optional<std::string> claimId) const {
  return acknowledge(client_, std::move(id), std::move(stage), std::move(outcome), std::move(operationId),
                     std::move(claimId));
}

Task<void> NativeBackendSession::cancelDelivery(std::string candidateId, std::string operationId) const {
  return cancel(client_, std::move(candidateId), std::move(operationId));
}

}  // namespace kw
