#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "backend/session/NativeCaptureFact.h"
#include "backend/session/RedactedScreenFact.h"
#include "support/json/JSONValue.h"

namespace kw {

// One upload of capture facts. Made only through `make`.
class ScreenCaptureBatch {
 public:
  static constexpr std::string_view description = "ScreenCaptureBatch(content omitted)";
  // The most bytes a batch body may hold, as the transport sends it.
  static constexpr std::size_t bodyCap = 524288;

  // Throws BackendFailure "invalid_capture_batch" when a rule is broken.
  static ScreenCaptureBatch make(std::string operationId, std::string sourceId, std::int64_t startAt,
                                 std::int64_t endAt, std::vector<NativeCaptureFact> facts);
  static ScreenCaptureBatch make(std::string operationId, std::string sourceId, std::int64_t startAt,
                                 std::int64_t endAt, const std::vector<RedactedScreenFact>& facts);

  const std::string& operationId() const noexcept { return operationId_; }
  const std::string& sourceId() const noexcept { return sourceId_; }
  std::int64_t startAt() const noexcept { return startAt_; }
  std::int64_t endAt() const noexcept { return endAt_; }
  const std::vector<NativeCaptureFact>& facts() const noexcept { return facts_; }

  // The request body for `generation`; BackendFailure
  // "capture_batch_too_large" when its encoding passes the cap, or the JSON
  // writer's own error.
  JSONValue wire(const std::string& generation) const;
  // The length of the body the transport sends for `generation`, with the
  // failures of `wire`.
  std::size_t requestByteCount(const std::string& generation) const;
  // The same length worked out without encoding the facts again: the
  // envelope for these ids and times, plus `factBytes` (the facts' encodings,
  // as `factByteCount` gives them, added up) and the commas between them. No
  // failure for a body past the cap: the caller compares with `bodyCap`.
  static std::size_t requestByteCount(const std::string& generation, const std::string& operationId,
                                      const std::string& sourceId, std::int64_t startAt, std::int64_t endAt,
                                      std::size_t factCount, std::size_t factBytes);
  static std::size_t factByteCount(const NativeCaptureFact& fact);

  friend bool operator==(const ScreenCaptureBatch&, const ScreenCaptureBatch&) = default;

 private:
  ScreenCaptureBatch() = default;
  JSONValue body(const std::string& generation) const;
  std::string operationId_;
  std::string sourceId_;
  std::int64_t startAt_ = 0;
  std::int64_t endAt_ = 0;
  std::vector<NativeCaptureFact> facts_;
};

std::ostream& operator<<(std::ostream& out, const ScreenCaptureBatch&);

}  // namespace kw
