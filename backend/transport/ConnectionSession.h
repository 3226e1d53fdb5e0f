#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/transport/BackendSessionIdentity.h"
#include "support/json/JSONValue.h"

namespace kw {

// The migration status of an account's profile, as the backend reports it.
struct BackendProfileStatus {
  enum class State { uninitialized, preparing, importing, validating, ready, activated, aborted, failed };

  State state = State::uninitialized;
  std::optional<std::string> migrationId;
  std::optional<std::string> activeGeneration;
  std::optional<std::string> targetGeneration;
  std::optional<std::string> sourceFingerprint;
  std::int64_t nextIndex = 0;

  friend bool operator==(const BackendProfileStatus&, const BackendProfileStatus&) = default;

  // Throws BackendFailure "invalid_chat_wire" (member set),
  // "invalid_profile_status" (field and cross-field rules) or
  // JSONRecordError (kinds, a state outside the eight words, a fraction).
  static BackendProfileStatus read(const JSONValue& value, const std::string& path = "");

  static std::string_view rawValue(State state);
};

// The reduced identity of a bound device whose profile is not active yet.
struct InactiveBackendSession {
  std::string serverId;
  std::string accountId;
  std::string deviceId;
  BackendSessionIdentity::ProtocolVersion protocol;
  std::vector<std::string> capabilities;
  BackendProfileStatus profile;

  friend bool operator==(const InactiveBackendSession&, const InactiveBackendSession&) = default;

  // Throws "invalid_chat_wire", "invalid_connection_session", the failures
  // of the protocol and status readers unchanged, or JSONRecordError.
  static InactiveBackendSession read(const JSONValue& value);
};

// The answer of GET "v1/session": active with the full identity, or
// inactive (the object has a "profile" member, whatever its value).
class ConnectionSession {
 public:
  explicit ConnectionSession(BackendSessionIdentity active) : value_(std::move(active)) {}
  explicit ConnectionSession(InactiveBackendSession inactive) : value_(std::move(inactive)) {}

  bool isActive() const noexcept { return value_.index() == 0; }
  const BackendSessionIdentity* active() const noexcept { return std::get_if<BackendSessionIdentity>(&value_); }
  const InactiveBackendSession* inactive() const noexcept { return std::get_if<InactiveBackendSession>(&value_); }

  // The ids of either case.
  const std::string& serverId() const noexcept;
  const std::string& accountId() const noexcept;
  const std::string& deviceId() const noexcept;

  friend bool operator==(const ConnectionSession&, const ConnectionSession&) = default;

  static ConnectionSession read(const JSONValue& value);

 private:
  std::variant<BackendSessionIdentity, InactiveBackendSession> value_;
};

}  // namespace kw
