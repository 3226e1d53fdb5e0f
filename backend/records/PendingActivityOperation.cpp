#include "backend/records/PendingActivityOperation.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

PendingActivityOperation PendingActivityOperation::make(BackendBinding binding, std::string operationId,
                                                        PaidActivityRequest request) {
  PendingActivityOperation operation{std::move(binding), std::move(operationId), std::move(request)};
  operation.validate();
  return operation;
}

void PendingActivityOperation::validate() const {
  if (!ChatWire::identity(operationId, 128)) throw BackendFailure("invalid_activity_operation");
  (void)request.fields();
}

JSONValue PendingActivityOperation::json() const {
  return JSONValue(JSONValue::Object{
      {"binding", binding.json()}, {"operationId", JSONValue(operationId)}, {"request", request.json()}});
}

PendingActivityOperation PendingActivityOperation::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return PendingActivityOperation{BackendBinding::fromJSON(reader.required("binding"), reader.pathOf("binding")),
                                  reader.string("operationId"),
                                  PaidActivityRequest::fromJSON(reader.required("request"), reader.pathOf("request"))};
}

}  // namespace kw
