#include "backend/pairing/PairingRecords.h"

#include <array>

#include "backend/chat/ChatWire.h"
#include "backend/pairing/PairingRules.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 4> kReceiptStates = {"pending", "approved", "denied", "completed"};
constexpr std::array<std::string_view, 2> kCompleteStates = {"pending", "completed"};

template <std::size_t N>
std::size_t wordIndex(const std::array<std::string_view, N>& words, const JSONValue& value, const std::string& path) {
  const std::string word = readJSONString(value, path);
  for (std::size_t i = 0; i < N; ++i) {
    if (words[i] == word) return i;
  }
  throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, path,
                        "\"" + word + "\" is not one of the states at " + path);
}

std::optional<std::string> optionalString(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object.find(key);
  if (!value || value->isNull()) return std::nullopt;
  return readJSONString(*value, std::string(key));
}

std::optional<std::int64_t> optionalInteger(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object.find(key);
  if (!value || value->isNull()) return std::nullopt;
  return readJSONInteger(*value, std::string(key));
}

}  // namespace

PairingChallenge PairingChallenge::read(const JSONValue& value) {
  ChatWire::keys(value, {"challengeId", "code", "expiresAt"});
  PairingChallenge challenge{PairingRules::string(value, "challengeId"), PairingRules::string(value, "code"),
                             PairingRules::integer(value, "expiresAt")};
  PairingRules::require(PairingRules::challengeId(challenge.challengeId) && PairingRules::code(challenge.code) &&
                        PairingRules::timestamp(challenge.expiresAt));
  return challenge;
}

PairingReceipt::State PairingReceipt::readState(const JSONValue& value, const std::string& path) {
  return static_cast<State>(wordIndex(kReceiptStates, value, path));
}

std::string_view PairingReceipt::rawValue(State state) { return kReceiptStates[static_cast<std::size_t>(state)]; }

PairingReceipt PairingReceipt::read(const JSONValue& value) {
  ChatWire::keys(value, {"requestId", "state"});
  PairingReceipt receipt{PairingRules::string(value, "requestId"), readState(*value.find("state"), "state")};
  PairingRules::require(PairingRules::identifier(receipt.requestId));
  return receipt;
}

std::string_view PairingCompleteReceipt::rawValue(State state) {
  return kCompleteStates[static_cast<std::size_t>(state)];
}

PairingCompleteReceipt PairingCompleteReceipt::read(const JSONValue& value) {
  // The member set depends on the state, so these two are read first.
  PairingCompleteReceipt receipt;
  receipt.requestId = PairingRules::string(value, "requestId");
  receipt.state = static_cast<State>(wordIndex(kCompleteStates, *value.find("state"), "state"));
  if (receipt.state == State::pending) {
    ChatWire::keys(value, {"requestId", "state"});
  } else {
    ChatWire::keys(value, {"requestId", "state", "deviceId", "expiresAt"});
  }
  receipt.deviceId = optionalString(value, "deviceId");
  receipt.expiresAt = optionalInteger(value, "expiresAt");
  PairingRules::require(PairingRules::identifier(receipt.requestId));
  if (receipt.state == State::completed) {
    PairingRules::require(receipt.deviceId && PairingRules::identifier(*receipt.deviceId) && receipt.expiresAt &&
                          PairingRules::timestamp(*receipt.expiresAt));
  }
  return receipt;
}

PairingChallengeStatus::Request PairingChallengeStatus::Request::read(const JSONValue& value) {
  ChatWire::keys(value, {"deviceId", "platform", "label", "requestId", "state"}, {}, "request");
  Request request;
  request.deviceId = PairingRules::string(value, "deviceId");
  request.platform = PairedDevice::readPlatform(*value.find("platform"), "request.platform");
  request.label = PairingRules::string(value, "label");
  request.requestId = PairingRules::string(value, "requestId");
  request.state = PairingReceipt::readState(*value.find("state"), "request.state");
  PairingRules::require(PairingRules::identifier(request.deviceId) && PairingRules::identifier(request.requestId) &&
                        PairingRules::label(request.label));
  return request;
}

PairingChallengeStatus PairingChallengeStatus::read(const JSONValue& value) {
  ChatWire::keys(value, {"challengeId", "expiresAt", "request"});
  PairingChallengeStatus status;
  status.challengeId = PairingRules::string(value, "challengeId");
  status.expiresAt = PairingRules::integer(value, "expiresAt");
  const JSONValue& request = *value.find("request");
  if (!request.isNull()) status.request = Request::read(request);
  PairingRules::require(PairingRules::challengeId(status.challengeId) && PairingRules::timestamp(status.expiresAt));
  return status;
}

}  // namespace kw
