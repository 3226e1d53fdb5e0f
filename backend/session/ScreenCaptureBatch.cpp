#include "backend/session/ScreenCaptureBatch.h"

#include <unordered_set>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CaptureTime.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

constexpr std::size_t kMostFacts = 100;

BackendFailure tooLarge() { return BackendFailure("capture_batch_too_large"); }

}  // namespace

ScreenCaptureBatch ScreenCaptureBatch::make(std::string operationId, std::string sourceId, std::int64_t startAt,
                                            std::int64_t endAt, std::vector<NativeCaptureFact> facts) {
  auto invalid = [] { return BackendFailure("invalid_capture_batch"); };
  if (!NativeDomainWire::isIdentifier(operationId) || !NativeDomainWire::isIdentifier(sourceId)) throw invalid();
  if (startAt < 0 || endAt < startAt || endAt > capture::kLastCaptureTime) throw invalid();
  if (facts.empty() || facts.size() > kMostFacts) throw invalid();
  std::unordered_set<std::string_view> seen;
  for (const NativeCaptureFact& fact : facts) {
    if (fact.occurredAt() < startAt || fact.occurredAt() > endAt) throw invalid();
    if (!seen.insert(fact.sourceId()).second) throw invalid();
  }
  ScreenCaptureBatch batch;
  batch.operationId_ = std::move(operationId);
  batch.sourceId_ = std::move(sourceId);
  batch.startAt_ = startAt;
  batch.endAt_ = endAt;
  batch.facts_ = std::move(facts);
  return batch;
}

ScreenCaptureBatch ScreenCaptureBatch::make(std::string operationId, std::string sourceId, std::int64_t startAt,
                                            std::int64_t endAt, const std::vector<RedactedScreenFact>& facts) {
  return make(std::move(operationId), std::move(sourceId), startAt, endAt,
              std::vector<NativeCaptureFact>(facts.begin(), facts.end()));
}

JSONValue ScreenCaptureBatch::body(const std::string& generation) const {
  JSONValue::Array wired;
  wired.reserve(facts_.size());
  for (const NativeCaptureFact& fact : facts_) wired.push_back(fact.wire());
  JSONValue::Object body;
  body.emplace("generation", generation);
  body.emplace("operationId", operationId_);
  body.emplace("sourceId", sourceId_);
  body.emplace("startAt", startAt_);
  body.emplace("endAt", endAt_);
  body.emplace("sourcePolicy", "periodic_screen");
  body.emplace("facts", std::move(wired));
  return JSONValue(std::move(body));
}

// Both measure with writeJSON, the writer the transport encodes request
// bodies with, so the cap holds for the bytes that are actually sent.
JSONValue ScreenCaptureBatch::wire(const std::string& generation) const {
  JSONValue value = body(generation);
  if (writeJSON(value).size() > bodyCap) throw tooLarge();
  return value;
}

std::size_t ScreenCaptureBatch::requestByteCount(const std::string& generation) const {
  std::size_t bytes = writeJSON(body(generation)).size();
  if (bytes > bodyCap) throw tooLarge();
  return bytes;
}

std::size_t ScreenCaptureBatch::requestByteCount(const std::string& generation, const std::string& operationId,
                                                 const std::string& sourceId, std::int64_t startAt,
                                                 std::int64_t endAt, std::size_t factCount, std::size_t factBytes) {
  ScreenCaptureBatch envelope;
  envelope.operationId_ = operationId;
  envelope.sourceId_ = sourceId;
  envelope.startAt_ = startAt;
  envelope.endAt_ = endAt;
  // The writer is compact: the facts go between the list's brackets with one
  // comma between each two.
  return writeJSON(envelope.body(generation)).size() + factBytes + (factCount > 0 ? factCount - 1 : 0);
}

std::size_t ScreenCaptureBatch::factByteCount(const NativeCaptureFact& fact) { return writeJSON(fact.wire()).size(); }

std::ostream& operator<<(std::ostream& out, const ScreenCaptureBatch&) {
  return out << ScreenCaptureBatch::description;
}

}  // namespace kw
