#include "backend/session/ScreenCaptureReceipt.h"

#include <unordered_set>

#include "backend/chat/ChatWire.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

ScreenCaptureReceipt ScreenCaptureReceipt::decode(const JSONValue& value) {
  ChatWire::keys(value, {"operationId", "generation", "batchId", "factIds"});
  JSONRecordReader reader(value, "");
  ScreenCaptureReceipt receipt;
  receipt.operationId_ = reader.string("operationId");
  receipt.generation_ = reader.string("generation");
  receipt.batchId_ = reader.string("batchId");
  receipt.factIds_ = reader.strings("factIds");

  auto invalid = [] { return BackendFailure("invalid_capture_receipt"); };
  using NativeDomainWire::isIdentifier;
  if (!isIdentifier(receipt.operationId_) || !isIdentifier(receipt.generation_) || !isIdentifier(receipt.batchId_)) {
    throw invalid();
  }
  if (receipt.factIds_.empty() || receipt.factIds_.size() > 100) throw invalid();
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : receipt.factIds_) {
    if (!isIdentifier(id) || !seen.insert(id).second) throw invalid();
  }
  return receipt;
}

}  // namespace kw
