#include "backend/records/PendingBackendCheck.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

PendingBackendCheck PendingBackendCheck::make(BackendBinding binding, std::string operationId,
                                              std::int64_t expectedRevision) {
  PendingBackendCheck check{std::move(binding), std::move(operationId), expectedRevision};
  check.validate();
  return check;
}

void PendingBackendCheck::validate() const {
  constexpr std::int64_t kLargestExact = 9007199254740991;  // 2^53 - 1: every JSON reader keeps it exact
  if (!ChatWire::identity(operationId, 128) || expectedRevision < 0 || expectedRevision > kLargestExact) {
    throw BackendFailure("invalid_onboarding_check");
  }
}

JSONValue PendingBackendCheck::json() const {
  return JSONValue(JSONValue::Object{{"binding", binding.json()},
                                     {"operationId", JSONValue(operationId)},
                                     {"expectedRevision", JSONValue(expectedRevision)}});
}

PendingBackendCheck PendingBackendCheck::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return PendingBackendCheck{BackendBinding::fromJSON(reader.required("binding"), reader.pathOf("binding")),
                             reader.string("operationId"), reader.integer("expectedRevision")};
}

}  // namespace kw
