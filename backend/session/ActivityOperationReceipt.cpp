#include "backend/session/ActivityOperationReceipt.h"

#include "backend/domainwire/ActivityAnswers.h"
#include "backend/failure/BackendFailure.h"
#include "support/text/Text.h"

namespace kw {

namespace {

bool isRecap(const PendingActivityOperation& operation) {
  return std::holds_alternative<PaidActivityRequest::Recap>(operation.request.job);
}

}  // namespace

ActivityOperationReceipt ActivityOperationReceipt::make(PendingActivityOperation operation, JSONValue value) {
  NativeDomainWire::paidActivityReceipt(value, isRecap(operation));
  const JSONValue* id = value.find("operationId");
  if (!id || !id->string() || *id->string() != operation.operationId) {
    throw BackendFailure("invalid_activity_receipt");
  }
  ActivityOperationReceipt receipt;
  receipt.operation_ = std::move(operation);
  receipt.value_ = std::move(value);
  return receipt;
}

std::string ActivityOperationReceipt::status() const {
  if (!isRecap(operation_)) return "accepted";
  return value_.text("status", "");
}

bool ActivityOperationReceipt::settled() const { return text::isOneOf(status(), {"accepted", "completed", "failed"}); }

}  // namespace kw
