#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "support/json/JSONValue.h"

namespace kw {

// One interval during which one foreground identity held. Made only through
// `make`.
class NativeForegroundFact {
 public:
  static constexpr std::string_view description = "NativeForegroundFact(content omitted)";

  struct Application {
    std::string name;                  // display name
    std::string id;                    // application id
    std::optional<std::string> title;  // the redacted window title
    friend bool operator==(const Application&, const Application&) = default;
  };
  // A window that capture excludes: nothing about it is sent.
  struct Excluded {
    friend bool operator==(const Excluded&, const Excluded&) = default;
  };
  using Identity = std::variant<Application, Excluded>;

  // Throws BackendFailure "invalid_foreground_fact" when a rule is broken.
  static NativeForegroundFact make(std::string sourceId, std::int64_t occurredAt, std::int64_t startedAt,
                                   std::int64_t endedAt, Identity identity);

  const std::string& sourceId() const noexcept { return sourceId_; }
  std::int64_t occurredAt() const noexcept { return occurredAt_; }
  std::int64_t startedAt() const noexcept { return startedAt_; }
  std::int64_t endedAt() const noexcept { return endedAt_; }
  const Identity& identity() const noexcept { return identity_; }

  JSONValue wire() const;

  friend bool operator==(const NativeForegroundFact&, const NativeForegroundFact&) = default;

 private:
  NativeForegroundFact() = default;
  std::string sourceId_;
  std::int64_t occurredAt_ = 0;
  std::int64_t startedAt_ = 0;
  std::int64_t endedAt_ = 0;
  Identity identity_ = Excluded{};
};

// Only the fixed description: application names and titles stay out of logs.
std::ostream& operator<<(std::ostream& out, const NativeForegroundFact&);

}  // namespace kw
