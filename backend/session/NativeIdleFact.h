#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "support/json/JSONValue.h"

namespace kw {

// One interval without user input. Made only through `make`.
class NativeIdleFact {
 public:
  static constexpr std::string_view description = "NativeIdleFact(content omitted)";

  // The interval runs from `startedAt` to `endAt` (not kept: the length is).
  // Throws BackendFailure "invalid_idle_fact" when a rule is broken.
  static NativeIdleFact make(std::string sourceId, std::int64_t occurredAt, std::int64_t startedAt, std::int64_t endAt);

  const std::string& sourceId() const noexcept { return sourceId_; }
  std::int64_t occurredAt() const noexcept { return occurredAt_; }
  std::int64_t startedAt() const noexcept { return startedAt_; }
  double durationSec() const noexcept { return durationSec_; }

  JSONValue wire() const;

  friend bool operator==(const NativeIdleFact&, const NativeIdleFact&) = default;

 private:
  NativeIdleFact() = default;
  std::string sourceId_;
  std::int64_t occurredAt_ = 0;
  std::int64_t startedAt_ = 0;
  double durationSec_ = 0;
};

std::ostream& operator<<(std::ostream& out, const NativeIdleFact&);

}  // namespace kw
