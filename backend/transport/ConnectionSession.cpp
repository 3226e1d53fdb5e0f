#include "backend/transport/ConnectionSession.h"

#include <algorithm>
#include <array>
#include <set>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 8> kStates = {"uninitialized", "preparing", "importing", "validating",
                                                     "ready",         "activated", "aborted",   "failed"};
constexpr std::int64_t kLargestIndex = 9007199254740991;

std::string pathOf(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// A string or null.
std::optional<std::string> optionalText(const JSONValue& object, std::string_view key, const std::string& path) {
  const JSONValue& value = *object.find(key);
  if (value.isNull()) return std::nullopt;
  return readJSONString(value, pathOf(path, key));
}

bool isLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string_view BackendProfileStatus::rawValue(State state) { return kStates[static_cast<std::size_t>(state)]; }

BackendProfileStatus BackendProfileStatus::read(const JSONValue& value, const std::string& path) {
  ChatWire::keys(value,
                 {"state", "migrationId", "activeGeneration", "targetGeneration", "sourceFingerprint", "nextIndex"}, {},
                 path);
  BackendProfileStatus status;
  const std::string statePath = pathOf(path, "state");
  const std::string word = readJSONString(*value.find("state"), statePath);
  auto found = std::find(kStates.begin(), kStates.end(), word);
  if (found == kStates.end()) {
    throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, statePath,
                          "\"" + word + "\" is not a profile state at " + statePath);
  }
  status.state = static_cast<State>(found - kStates.begin());
  status.migrationId = optionalText(value, "migrationId", path);
  status.activeGeneration = optionalText(value, "activeGeneration", path);
  status.targetGeneration = optionalText(value, "targetGeneration", path);
  status.sourceFingerprint = optionalText(value, "sourceFingerprint", path);
  status.nextIndex = readJSONInteger(*value.find("nextIndex"), pathOf(path, "nextIndex"));

  const BackendFailure invalid("invalid_profile_status");
  for (const auto* id : {&status.migrationId, &status.activeGeneration, &status.targetGeneration}) {
    if (*id && !ChatWire::identity(**id, 128)) throw invalid;
  }
  if (status.nextIndex < 0 || status.nextIndex > kLargestIndex) throw invalid;
  if (status.sourceFingerprint && (status.sourceFingerprint->size() != 64 || !isLowerHex(*status.sourceFingerprint))) {
    throw invalid;
  }
  if (status.state == State::uninitialized) {
    if (status.migrationId || status.activeGeneration || status.targetGeneration || status.sourceFingerprint ||
        status.nextIndex != 0) {
      throw invalid;
    }
  } else {
    if (!status.migrationId) throw invalid;
    if (status.state == State::activated && (!status.activeGeneration || !status.targetGeneration ||
                                             *status.activeGeneration != *status.targetGeneration)) {
      throw invalid;
    }
  }
  return status;
}

InactiveBackendSession InactiveBackendSession::read(const JSONValue& value) {
  ChatWire::keys(value, {"serverId", "accountId", "deviceId", "protocol", "capabilities", "profile"});
  InactiveBackendSession session;
  session.serverId = readJSONString(*value.find("serverId"), "serverId");
  session.accountId = readJSONString(*value.find("accountId"), "accountId");
  session.deviceId = readJSONString(*value.find("deviceId"), "deviceId");
  session.protocol = BackendSessionIdentity::ProtocolVersion::read(*value.find("protocol"));
  session.capabilities = readJSONStrings(*value.find("capabilities"), "capabilities");
  session.profile = BackendProfileStatus::read(*value.find("profile"), "profile");

  const BackendFailure invalid("invalid_connection_session");
  for (const std::string* id : {&session.serverId, &session.accountId, &session.deviceId}) {
    if (!ChatWire::identity(*id, 128)) throw invalid;
  }
  const auto& capabilities = session.capabilities;
  if (capabilities.size() > 4) throw invalid;
  if (std::set<std::string>(capabilities.begin(), capabilities.end()).size() != capabilities.size()) throw invalid;
  for (const std::string& name : capabilities) {
    if (!text::isOneOf(name, {"devices", "pairing", "profile.prepare", "profile.import"})) throw invalid;
  }
  if (session.profile.activeGeneration || session.profile.state == BackendProfileStatus::State::activated) {
    throw invalid;
  }
  return session;
}

const std::string& ConnectionSession::serverId() const noexcept {
  return active() ? active()->serverId : inactive()->serverId;
}
const std::string& ConnectionSession::accountId() const noexcept {
  return active() ? active()->accountId : inactive()->accountId;
}
const std::string& ConnectionSession::deviceId() const noexcept {
  return active() ? active()->deviceId : inactive()->deviceId;
}

ConnectionSession ConnectionSession::read(const JSONValue& value) {
  const JSONValue::Object& members = expectJSONObject(value, "");
  if (members.find("profile") != members.end()) return ConnectionSession(InactiveBackendSession::read(value));
  return ConnectionSession(BackendSessionIdentity::read(value));
}

}  // namespace kw
