#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/transport/BackendBinding.h"
#include "support/json/JSONValue.h"

namespace kw {

// Who the backend says this token belongs to, read from an active answer
// of GET "v1/session". Read from JSON only, and only when every rule holds.
struct BackendSessionIdentity {
  struct ProtocolVersion {
    std::int64_t major = 1;
    std::int64_t minor = 0;
    friend bool operator==(const ProtocolVersion&, const ProtocolVersion&) = default;
    // Exactly "major" (1) and "minor" (0 to 2^53 - 1).
    static ProtocolVersion read(const JSONValue& value, const std::string& path = "protocol");
  };
  struct Resources {
    std::string id;
    std::string version;
    friend bool operator==(const Resources&, const Resources&) = default;
    static Resources read(const JSONValue& value, const std::string& path = "resources");
  };

  std::string serverId;
  std::string accountId;
  std::string deviceId;
  std::string generation;
  ProtocolVersion protocol;
  std::vector<std::string> capabilities;
  Resources resources;
  std::string timeZone;

  friend bool operator==(const BackendSessionIdentity&, const BackendSessionIdentity&) = default;

  // Throws BackendFailure "invalid_chat_wire" (member sets),
  // "invalid_session_identity" (field rules) or JSONRecordError (kinds).
  static BackendSessionIdentity read(const JSONValue& value);

  // The binding of this identity under `endpoint`; BackendFailure
  // "invalid_binding" when the endpoint or an id breaks the binding rules.
  BackendBinding binding(const std::string& endpoint) const;

  // "^[a-z][a-z0-9.-]{0,63}$" as a whole match, without line breaks.
  static bool isCapabilityName(std::string_view name) noexcept;
  // A zone the time-zone database knows; at most 128 UTF-16 units.
  static bool isKnownTimeZone(std::string_view identifier);
};

}  // namespace kw
