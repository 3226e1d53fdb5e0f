#include "backend/session/RedactedScreenFact.h"

#include <cmath>
#include <vector>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/CaptureFactEnvelope.h"
#include "backend/session/CaptureTime.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::size_t kTextBytes = 65536;
constexpr std::size_t kHashBytes = 256;
constexpr std::size_t kSummaryCharacters = 500;
constexpr std::size_t kSummaryLines = 3;

bool isHexadecimal(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

RedactedScreenFact RedactedScreenFact::make(std::string sourceId, std::int64_t occurredAt, std::string text,
                                            std::optional<double> confidence, std::string visualHash,
                                            std::int64_t blockCount) {
  auto invalid = [] { return BackendFailure("invalid_capture_fact"); };
  if (!NativeDomainWire::isIdentifier(sourceId)) throw invalid();
  if (!capture::isCaptureTime(occurredAt)) throw invalid();
  if (text.size() > kTextBytes) throw invalid();
  if (confidence && !(std::isfinite(*confidence) && *confidence >= 0 && *confidence <= 1)) throw invalid();
  if (visualHash.empty() || visualHash.size() > kHashBytes || !isHexadecimal(visualHash)) throw invalid();
  if (!capture::isSafeInteger(blockCount)) throw invalid();
  RedactedScreenFact fact;
  fact.sourceId_ = std::move(sourceId);
  fact.occurredAt_ = occurredAt;
  fact.text_ = std::move(text);
  fact.confidence_ = confidence;
  fact.visualHash_ = std::move(visualHash);
  fact.blockCount_ = blockCount;
  return fact;
}

std::string RedactedScreenFact::summary(std::string_view text) {
  std::string joined;
  std::size_t lines = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  auto takeLine = [&](std::size_t end) {
    std::string_view line = text::trimWhitespaces(text.substr(start, end - start));
    if (line.empty() || lines == kSummaryLines) return;
    if (lines > 0) joined += " / ";
    joined += line;
    ++lines;
  };
  while (i < text.size() && lines < kSummaryLines) {
    std::size_t at = i;
    char32_t c = text::nextScalar(text, i);
    if (isLineBreak(c)) {
      takeLine(at);
      start = i;
    }
  }
  if (lines < kSummaryLines) takeLine(text.size());
  return std::string(text::prefixCharacters(joined, kSummaryCharacters));
}

JSONValue RedactedScreenFact::wire() const {
  JSONValue::Object payload;
  payload.emplace("text", text_);
  payload.emplace("visualHash", visualHash_);
  payload.emplace("blockCount", blockCount_);
  return capture::factEnvelope(sourceId_, "screen.ocr", "periodic", occurredAt_,
                               confidence_ ? JSONValue(*confidence_) : JSONValue(nullptr), summary(text_),
                               JSONValue(std::move(payload)));
}

std::ostream& operator<<(std::ostream& out, const RedactedScreenFact&) {
  return out << RedactedScreenFact::description;
}

}  // namespace kw
