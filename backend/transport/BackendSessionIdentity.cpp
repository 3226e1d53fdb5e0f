#include "backend/transport/BackendSessionIdentity.h"

#include <set>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/calendar/Calendar.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"

namespace kw {

namespace {

constexpr std::int64_t kTwoTo53 = 9007199254740992;

BackendFailure invalidIdentity() { return BackendFailure("invalid_session_identity"); }

std::string member(const JSONValue& object, std::string_view key, const std::string& path) {
  return readJSONString(*object.find(key), path.empty() ? std::string(key) : path + "." + std::string(key));
}

}  // namespace

BackendSessionIdentity::ProtocolVersion BackendSessionIdentity::ProtocolVersion::read(const JSONValue& value,
                                                                                      const std::string& path) {
  ChatWire::keys(value, {"major", "minor"}, {}, path);
  ProtocolVersion version;
  version.major = readJSONInteger(*value.find("major"), path + ".major");
  version.minor = readJSONInteger(*value.find("minor"), path + ".minor");
  // A server that speaks another major version is refused here.
  if (version.major != 1 || version.minor < 0 || version.minor >= kTwoTo53) throw invalidIdentity();
  return version;
}

BackendSessionIdentity::Resources BackendSessionIdentity::Resources::read(const JSONValue& value,
                                                                          const std::string& path) {
  ChatWire::keys(value, {"id", "version"}, {}, path);
  Resources resources{member(value, "id", path), member(value, "version", path)};
  if (!ChatWire::identity(resources.id, 128) || !ChatWire::identity(resources.version, 128)) throw invalidIdentity();
  return resources;
}

BackendSessionIdentity BackendSessionIdentity::read(const JSONValue& value) {
  ChatWire::keys(
      value, {"serverId", "accountId", "deviceId", "generation", "protocol", "capabilities", "resources", "timeZone"});
  BackendSessionIdentity identity;
  identity.serverId = member(value, "serverId", "");
  identity.accountId = member(value, "accountId", "");
  identity.deviceId = member(value, "deviceId", "");
  identity.generation = member(value, "generation", "");
  identity.protocol = ProtocolVersion::read(*value.find("protocol"));
  identity.capabilities = readJSONStrings(*value.find("capabilities"), "capabilities");
  identity.resources = Resources::read(*value.find("resources"));
  identity.timeZone = member(value, "timeZone", "");

  for (const std::string* id : {&identity.serverId, &identity.accountId, &identity.deviceId, &identity.generation}) {
    if (!ChatWire::identity(*id, 128)) throw invalidIdentity();
  }
  const auto& capabilities = identity.capabilities;
  if (capabilities.size() > 64) throw invalidIdentity();
  if (std::set<std::string>(capabilities.begin(), capabilities.end()).size() != capabilities.size()) {
    throw invalidIdentity();
  }
  for (const std::string& name : capabilities) {
    if (!isCapabilityName(name)) throw invalidIdentity();
  }
  if (!isKnownTimeZone(identity.timeZone)) throw invalidIdentity();
  return identity;
}

BackendBinding BackendSessionIdentity::binding(const std::string& endpoint) const {
  return BackendBinding::make(endpoint, serverId, accountId, deviceId, generation);
}

bool BackendSessionIdentity::isCapabilityName(std::string_view name) noexcept {
  // The expression admits only ASCII, so its line-break refusal (a final
  // line feed that "$" would let through) is covered by the character test.
  if (name.empty() || name.size() > 64) return false;
  if (!(name[0] >= 'a' && name[0] <= 'z')) return false;
  for (char c : name.substr(1)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool BackendSessionIdentity::isKnownTimeZone(std::string_view identifier) {
  return text::utf16Length(identifier) <= 128 && kw::isKnownTimeZone(identifier);
}

}  // namespace kw
