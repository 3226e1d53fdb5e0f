#include "backend/vault/BackendConnectionCredential.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"
#include "backend/transport/ConnectionSession.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

BackendConnectionCredential BackendConnectionCredential::make(std::string endpoint, std::string serverID,
                                                              std::string accountID, std::string deviceID,
                                                              std::string token) {
  BackendConnectionCredential credential{std::move(endpoint), std::move(serverID), std::move(accountID),
                                         std::move(deviceID), std::move(token)};
  credential.validate();
  return credential;
}

void BackendConnectionCredential::validate() const {
  BackendBinding::validateEndpoint(endpoint);
  BackendClient::validateToken(token);
  for (const std::string* id : {&serverID, &accountID, &deviceID}) {
    if (!ChatWire::identity(*id, 128)) throw BackendFailure("invalid_connection_credential");
  }
}

bool BackendConnectionCredential::matches(const ConnectionSession& session) const {
  return session.serverId() == serverID && session.accountId() == accountID && session.deviceId() == deviceID;
}

JSONValue BackendConnectionCredential::json() const {
  return JSONValue(JSONValue::Object{{"endpoint", JSONValue(endpoint)},
                                     {"serverID", JSONValue(serverID)},
                                     {"accountID", JSONValue(accountID)},
                                     {"deviceID", JSONValue(deviceID)},
                                     {"token", JSONValue(token)}});
}

BackendConnectionCredential BackendConnectionCredential::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return BackendConnectionCredential{reader.string("endpoint"), reader.string("serverID"), reader.string("accountID"),
                                     reader.string("deviceID"), reader.string("token")};
}

std::ostream& operator<<(std::ostream& out, const BackendConnectionCredential&) {
  return out << "BackendConnectionCredential(redacted)";
}

}  // namespace kw
