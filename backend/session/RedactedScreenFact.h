#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// One screenshot reduced to its redacted recognised text. Made only through
// `make`, so a fact in hand keeps every rule.
class RedactedScreenFact {
 public:
  static constexpr std::string_view description = "RedactedScreenFact(content omitted)";

  // Throws BackendFailure "invalid_capture_fact" when a rule is broken.
  static RedactedScreenFact make(std::string sourceId, std::int64_t occurredAt, std::string text,
                                 std::optional<double> confidence, std::string visualHash, std::int64_t blockCount);

  const std::string& sourceId() const noexcept { return sourceId_; }
  std::int64_t occurredAt() const noexcept { return occurredAt_; }
  const std::string& text() const noexcept { return text_; }
  const std::optional<double>& confidence() const noexcept { return confidence_; }
  const std::string& visualHash() const noexcept { return visualHash_; }
  std::int64_t blockCount() const noexcept { return blockCount_; }

  // The first three non-blank lines, trimmed and joined with " / ", cut to
  // 500 characters.
  static std::string summary(std::string_view text);
  // The fact's object in a batch body.
  JSONValue wire() const;

  friend bool operator==(const RedactedScreenFact&, const RedactedScreenFact&) = default;

 private:
  RedactedScreenFact() = default;
  std::string sourceId_;
  std::int64_t occurredAt_ = 0;
  std::string text_;
  std::optional<double> confidence_;
  std::string visualHash_;
  std::int64_t blockCount_ = 0;
};

// Only the fixed description: the text is the user's screen.
std::ostream& operator<<(std::ostream& out, const RedactedScreenFact&);

}  // namespace kw
