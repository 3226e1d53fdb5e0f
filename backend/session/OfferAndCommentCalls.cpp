// The answer to a capability offer, and the character's comment on a batch
// of recorded activity.
#include "backend/chat/ChatPresenceIntent.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "backend/session/WrittenAnswer.h"
#include "support/text/Text.h"

namespace kw {

namespace {

namespace wire = NativeDomainWire;
using Route = NativeBackendRoute;

constexpr std::size_t kMaxCommentText = 131072;

Task<void> nothingToSend() { co_return; }

Task<void> answerOffer(std::shared_ptr<BackendClient> client, BackendCapabilityOffer offer, bool accepted) {
  session::require(offer.isValid(), "invalid_capability_offer");
  JSONValue body = JSONValue::object({{"offerId", offer.offerId}, {"answer", accepted ? "accepted" : "declined"}});
  auto send = session::write(*client, Route::capabilityOffersAnswer, std::move(body));
  JSONValue answer = co_await send;
  checkWrittenAnswer([&] {
    wire::exact(answer, {"ok"});
    if (*answer.find("ok") != JSONValue(true)) {
      throw BackendFailure("invalid_capability_offer_receipt", std::nullopt, true);
    }
  });
}

bool isIntent(const JSONValue* value) {
  return !value || (value->string() && presence::intentNamed(*value->string()).has_value());
}

// The comment receipt's rules. Its member set follows its status.
void commentReceipt(const JSONValue& answer, const std::string& operationId) {
  const JSONValue* statusMember = answer.find("status");
  const std::string status = statusMember && statusMember->string() ? *statusMember->string() : "";
  if (status == "completed") {
    wire::exact(answer, {"generation", "operationId", "status", "result"});
  } else if (status == "failed" || status == "unknown") {
    wire::exact(answer, {"generation", "operationId", "status", "error"});
  } else {
    wire::exact(answer, {"generation", "operationId", "status"});
  }
  auto rule = [](bool accepted) {
    if (!accepted) throw BackendFailure("invalid_comment_receipt", std::nullopt, true);
  };
  rule(session::isText(answer.find("operationId"), operationId) &&
       text::isOneOf(status, {"queued", "running", "completed", "failed", "unknown"}));
  if (status == "completed") {
    const JSONValue& result = *answer.find("result");
    wire::exact(result, {"text"}, {"presenceIntent", "mood"});
    const std::string* text = result.find("text")->string();
    const std::size_t units = text ? text::utf16Length(*text) : 0;
    rule(units >= 1 && units <= kMaxCommentText);
    rule(isIntent(result.find("presenceIntent")) && isIntent(result.find("mood")));
  } else if (status == "failed" || status == "unknown") {
    const JSONValue& error = *answer.find("error");
    wire::exact(error, {"code"});
    rule(wire::isErrorCode(*error.find("code")));
  }
}

Task<JSONValue> comment(std::shared_ptr<BackendClient> client, std::string operationId,
                        std::optional<std::string> batchId) {
  session::require(wire::isIdentifier(operationId, 128), "invalid_comment");
  if (!batchId) {
    auto read = session::read(*client, Route::activityCommentsReceipt, {{"operationId", operationId}});
    JSONValue answer = co_await read;
    commentReceipt(answer, operationId);
    co_return answer;
  }
  session::require(wire::isRecordIdentifier(*batchId), "invalid_comment");
  JSONValue::Object body = session::mutationBody(*client);
  body.emplace("operationId", operationId);
  body.emplace("batchId", *batchId);
  auto send = session::write(*client, Route::activityComments, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  checkWrittenAnswer([&] { commentReceipt(answer, operationId); });
  co_return answer;
}

}  // namespace

Task<void> NativeBackendSession::answerCapabilityOffer(BackendCapabilityOffer offer, bool accepted) const {
  // A backend that does not take offers has nothing to hear: the offer is
  // dropped without a word, however it looks.
  if (!capabilities_.contains("capability-offers")) return nothingToSend();
  return answerOffer(client_, std::move(offer), accepted);
}

Task<JSONValue> NativeBackendSession::activityComment(std::string operationId,
                                                      std::optional<std::string> batchId) const {
  return comment(client_, std::move(operationId), std::move(batchId));
}

}  // namespace kw
