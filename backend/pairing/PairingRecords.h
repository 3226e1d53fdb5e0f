#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/pairing/PairedDevice.h"
#include "support/json/JSONValue.h"

namespace kw {

// The backend's answers on the pairing routes. Each is only ever read, and
// reading applies every rule: "invalid_chat_wire" for a wrong member set,
// JSONRecordError for a wrong kind, a null or a word outside a closed set,
// "invalid_pairing_response" for a value that breaks its rule.

// A challenge an authorised device opened.
struct PairingChallenge {
  std::string challengeId;
  std::string code;
  std::int64_t expiresAt = 0;

  static PairingChallenge read(const JSONValue& value);
  friend bool operator==(const PairingChallenge&, const PairingChallenge&) = default;
};

// The state of one pairing request.
struct PairingReceipt {
  enum class State { pending, approved, denied, completed };

  std::string requestId;
  State state = State::pending;

  static State readState(const JSONValue& value, const std::string& path);
  static std::string_view rawValue(State state);
  static PairingReceipt read(const JSONValue& value);
  friend bool operator==(const PairingReceipt&, const PairingReceipt&) = default;
};

// The answer to completing a request: its members depend on its state.
struct PairingCompleteReceipt {
  enum class State { pending, completed };

  std::string requestId;
  State state = State::pending;
  std::optional<std::string> deviceId;  // completed only
  std::optional<std::int64_t> expiresAt;

  static std::string_view rawValue(State state);
  static PairingCompleteReceipt read(const JSONValue& value);
  friend bool operator==(const PairingCompleteReceipt&, const PairingCompleteReceipt&) = default;
};

// A challenge as its authorised device sees it, with the request made
// against it, if any.
struct PairingChallengeStatus {
  struct Request {
    std::string deviceId;
    PairedDevice::Platform platform = PairedDevice::Platform::macos;
    std::string label;
    std::string requestId;
    PairingReceipt::State state = PairingReceipt::State::pending;

    static Request read(const JSONValue& value);
    friend bool operator==(const Request&, const Request&) = default;
  };

  std::string challengeId;
  std::int64_t expiresAt = 0;
  std::optional<Request> request;

  static PairingChallengeStatus read(const JSONValue& value);
  friend bool operator==(const PairingChallengeStatus&, const PairingChallengeStatus&) = default;
};

}  // namespace kw
