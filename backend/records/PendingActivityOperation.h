#pragma once

#include <string>

#include "backend/records/PaidActivityRequest.h"
#include "backend/transport/BackendBinding.h"
#include "support/json/JSONValue.h"

namespace kw {

// The journal record of one activity job: kept in the vault from before the
// job is posted until a receipt says that it has settled.
struct PendingActivityOperation {
  BackendBinding binding;
  std::string operationId;
  PaidActivityRequest request;

  // Throws BackendFailure "invalid_activity_operation" unless the operation
  // id is an identifier, then the request's own failure from fields().
  static PendingActivityOperation make(BackendBinding binding, std::string operationId, PaidActivityRequest request);
  void validate() const;

  // {"binding", "operationId", "request"}.
  JSONValue json() const;
  // No rule is applied; JSONRecordError for a malformed value.
  static PendingActivityOperation fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const PendingActivityOperation&, const PendingActivityOperation&) = default;
};

}  // namespace kw
