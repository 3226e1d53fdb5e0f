#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>

#include "backend/session/NativeForegroundFact.h"
#include "backend/session/NativeIdleFact.h"
#include "backend/session/RedactedScreenFact.h"
#include "support/json/JSONValue.h"

namespace kw {

// Any one capture fact. Each held record is valid already, so this needs no
// factory of its own.
class NativeCaptureFact {
 public:
  using Value = std::variant<RedactedScreenFact, NativeIdleFact, NativeForegroundFact>;

  NativeCaptureFact(RedactedScreenFact fact) : value_(std::move(fact)) {}
  NativeCaptureFact(NativeIdleFact fact) : value_(std::move(fact)) {}
  NativeCaptureFact(NativeForegroundFact fact) : value_(std::move(fact)) {}

  const Value& value() const noexcept { return value_; }
  const std::string& sourceId() const noexcept;
  std::int64_t occurredAt() const noexcept;
  JSONValue wire() const;

  friend bool operator==(const NativeCaptureFact&, const NativeCaptureFact&) = default;

 private:
  Value value_;
};

// The held record's fixed description.
std::ostream& operator<<(std::ostream& out, const NativeCaptureFact& fact);

}  // namespace kw
