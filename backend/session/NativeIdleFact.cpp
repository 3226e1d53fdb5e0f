#include "backend/session/NativeIdleFact.h"

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CaptureFactEnvelope.h"
#include "backend/session/CaptureTime.h"

namespace kw {

NativeIdleFact NativeIdleFact::make(std::string sourceId, std::int64_t occurredAt, std::int64_t startedAt,
                                    std::int64_t endAt) {
  // The order keeps every comparison free of overflow: once endAt > startedAt
  // >= 0 and occurredAt >= endAt are known, the difference fits.
  if (!NativeDomainWire::isIdentifier(sourceId) || startedAt < 0 || endAt <= startedAt || occurredAt < endAt ||
      occurredAt > capture::kLastCaptureTime) {
    throw BackendFailure("invalid_idle_fact");
  }
  NativeIdleFact fact;
  fact.sourceId_ = std::move(sourceId);
  fact.occurredAt_ = occurredAt;
  fact.startedAt_ = startedAt;
  fact.durationSec_ = static_cast<double>(endAt - startedAt) / 1000.0;
  return fact;
}

JSONValue NativeIdleFact::wire() const {
  return capture::factEnvelope(
      sourceId_, "system.idle", "idle", occurredAt_, nullptr, "",
      JSONValue::object({{"startedAt", startedAt_}, {"durationSec", durationSec_}, {"thresholdSec", 300}}));
}

std::ostream& operator<<(std::ostream& out, const NativeIdleFact&) { return out << NativeIdleFact::description; }

}  // namespace kw
