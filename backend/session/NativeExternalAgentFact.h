#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// One event a coding agent reported, sent alone as a one-fact batch under
// its own source id. `make` applies the rules; the stored form, read back
// by the agent-hook receiver, is not trusted and `wire` applies them again.
class NativeExternalAgentFact {
 public:
  static constexpr std::string_view description = "NativeExternalAgentFact(content omitted)";

  // Throws BackendFailure "invalid_agent_fact" when a rule is broken.
  static NativeExternalAgentFact make(std::string sourceId, std::int64_t occurredAt, std::string source,
                                      std::string eventType, std::string summaryText,
                                      std::optional<std::string> sessionId, std::string workspaceId,
                                      std::string workspaceLabel);

  const std::string& sourceId() const noexcept { return sourceId_; }
  std::int64_t occurredAt() const noexcept { return occurredAt_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& eventType() const noexcept { return eventType_; }
  const std::string& summaryText() const noexcept { return summaryText_; }
  const std::optional<std::string>& sessionId() const noexcept { return sessionId_; }
  const std::string& workspaceId() const noexcept { return workspaceId_; }
  const std::string& workspaceLabel() const noexcept { return workspaceLabel_; }

  // The batch body for `generation` (not itself tested), after the rules.
  JSONValue wire(const std::string& generation) const;

  // The stored form: every field under its name, "sessionId" left out when
  // absent. Reading applies no rule; JSONRecordError for a malformed value.
  JSONValue json() const;
  static NativeExternalAgentFact fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const NativeExternalAgentFact&, const NativeExternalAgentFact&) = default;

 private:
  NativeExternalAgentFact() = default;
  void validate() const;
  std::string sourceId_;
  std::int64_t occurredAt_ = 0;
  std::string source_;
  std::string eventType_;
  std::string summaryText_;
  std::optional<std::string> sessionId_;
  std::string workspaceId_;
  std::string workspaceLabel_;
};

// Only the fixed description: summaries and workspace names stay out of logs.
std::ostream& operator<<(std::ostream& out, const NativeExternalAgentFact&);

}  // namespace kw
