#include "backend/session/NativeExternalAgentFact.h"

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CaptureFactEnvelope.h"
#include "backend/session/CaptureTime.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::size_t kMostCharacters = 160;
constexpr std::size_t kSummaryBytes = 8192;

}  // namespace

NativeExternalAgentFact NativeExternalAgentFact::make(std::string sourceId, std::int64_t occurredAt, std::string source,
                                                      std::string eventType, std::string summaryText,
                                                      std::optional<std::string> sessionId, std::string workspaceId,
                                                      std::string workspaceLabel) {
  NativeExternalAgentFact fact;
  fact.sourceId_ = std::move(sourceId);
  fact.occurredAt_ = occurredAt;
  fact.source_ = std::move(source);
  fact.eventType_ = std::move(eventType);
  fact.summaryText_ = std::move(summaryText);
  fact.sessionId_ = std::move(sessionId);
  fact.workspaceId_ = std::move(workspaceId);
  fact.workspaceLabel_ = std::move(workspaceLabel);
  fact.validate();
  return fact;
}

void NativeExternalAgentFact::validate() const {
  using NativeDomainWire::isIdentifier;
  const bool valid = isIdentifier(sourceId_) && isIdentifier(workspaceId_) &&
                     (!sessionId_ || isIdentifier(*sessionId_)) && capture::isCaptureTime(occurredAt_) &&
                     !source_.empty() && text::characterCount(source_) <= kMostCharacters &&
                     text::characterCount(workspaceLabel_) <= kMostCharacters &&
                     text::isOneOf(eventType_, {"prompt-submit", "stop", "turn-complete", "session-end"}) &&
                     summaryText_.size() <= kSummaryBytes;
  if (!valid) throw BackendFailure("invalid_agent_fact");
}

JSONValue NativeExternalAgentFact::wire(const std::string& generation) const {
  validate();
  JSONValue::Object payload{{"source", source_},
                            {"eventType", eventType_},
                            {"summaryText", summaryText_},
                            {"workspaceId", workspaceId_},
                            {"workspaceLabel", workspaceLabel_}};
  if (sessionId_) payload.emplace("sessionId", *sessionId_);
  JSONValue fact = capture::factEnvelope(sourceId_, "external.agent", "agent.turn_summary", occurredAt_, 0.8,
                                         "AI work summary received from " + source_, JSONValue(std::move(payload)));
  return JSONValue::object({
      {"generation", generation},
      {"operationId", sourceId_},
      {"sourceId", sourceId_},
      {"startAt", occurredAt_},
      {"endAt", occurredAt_},
      {"sourcePolicy", "session_window"},
      {"facts", JSONValue::array({std::move(fact)})},
  });
}

JSONValue NativeExternalAgentFact::json() const {
  JSONValue::Object object{{"sourceId", sourceId_},
                           {"occurredAt", occurredAt_},
                           {"source", source_},
                           {"eventType", eventType_},
                           {"summaryText", summaryText_},
                           {"workspaceId", workspaceId_},
                           {"workspaceLabel", workspaceLabel_}};
  if (sessionId_) object.emplace("sessionId", *sessionId_);
  return JSONValue(std::move(object));
}

NativeExternalAgentFact NativeExternalAgentFact::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  NativeExternalAgentFact fact;
  fact.sourceId_ = reader.string("sourceId");
  fact.occurredAt_ = reader.integer("occurredAt");
  fact.source_ = reader.string("source");
  fact.eventType_ = reader.string("eventType");
  fact.summaryText_ = reader.string("summaryText");
  fact.sessionId_ = reader.optionalString("sessionId");
  fact.workspaceId_ = reader.string("workspaceId");
  fact.workspaceLabel_ = reader.string("workspaceLabel");
  return fact;
}

std::ostream& operator<<(std::ostream& out, const NativeExternalAgentFact&) {
  return out << NativeExternalAgentFact::description;
}

}  // namespace kw
