#pragma once

#include <string>

#include "backend/records/PendingActivityOperation.h"
#include "support/json/JSONValue.h"

namespace kw {

// The backend's answer about one journaled activity job, after its checks.
class ActivityOperationReceipt {
 public:
  // The receipt form of the job's kind (recap or reprocess) naming the
  // job's operation id; BackendFailure "invalid_activity_receipt" (outcome
  // known) otherwise.
  static ActivityOperationReceipt make(PendingActivityOperation operation, JSONValue value);

  const PendingActivityOperation& operation() const noexcept { return operation_; }
  const JSONValue& value() const noexcept { return value_; }

  // "accepted" for the two batch jobs whatever the document says; a recap's
  // own "status".
  std::string status() const;
  // Accepted, completed or failed: the job needs no more polling.
  bool settled() const;

  friend bool operator==(const ActivityOperationReceipt&, const ActivityOperationReceipt&) = default;

 private:
  ActivityOperationReceipt() = default;
  PendingActivityOperation operation_;
  JSONValue value_;
};

}  // namespace kw
