#pragma once

#include <cstdint>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// The account's capture switches on the backend and the revision every
// change names. Read from answers only.
class ScreenCapturePermission {
 public:
  // "generation", "revision" and "enabled", optionally
  // "externalAgentEnabled" (absent or null reads as false), nothing else. A
  // value of the wrong shape throws what ChatWire::keys or the record reader
  // throws; a broken rule throws BackendFailure "invalid_capture_response".
  static ScreenCapturePermission decode(const JSONValue& value);

  const std::string& generation() const noexcept { return generation_; }
  std::int64_t revision() const noexcept { return revision_; }
  bool enabled() const noexcept { return enabled_; }
  bool externalAgentEnabled() const noexcept { return externalAgentEnabled_; }

  friend bool operator==(const ScreenCapturePermission&, const ScreenCapturePermission&) = default;

 private:
  ScreenCapturePermission() = default;
  std::string generation_;
  std::int64_t revision_ = 0;
  bool enabled_ = false;
  bool externalAgentEnabled_ = false;
};

}  // namespace kw
