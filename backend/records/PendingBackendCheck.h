#pragma once

#include <cstdint>
#include <string>

#include "backend/transport/BackendBinding.h"
#include "support/json/JSONValue.h"

namespace kw {

// The journal record of the one backend check of a binding's onboarding:
// written before the check is started, removed when the backend shows it
// completed, so that a stop in between resumes it instead of starting
// another.
struct PendingBackendCheck {
  BackendBinding binding;
  std::string operationId;
  std::int64_t expectedRevision = 0;

  // Throws BackendFailure "invalid_onboarding_check" unless the operation id
  // is an identifier and the revision lies in 0 to 2^53 - 1.
  static PendingBackendCheck make(BackendBinding binding, std::string operationId, std::int64_t expectedRevision);
  void validate() const;

  // {"binding", "operationId", "expectedRevision"}.
  JSONValue json() const;
  // No rule is applied; JSONRecordError for a malformed value.
  static PendingBackendCheck fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const PendingBackendCheck&, const PendingBackendCheck&) = default;
};

}  // namespace kw
