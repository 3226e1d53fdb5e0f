#pragma once

#include <ostream>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

class ConnectionSession;

// The durable result of a connection: the backend's address, the server,
// account and device this device is bound to, and its bearer token.
struct BackendConnectionCredential {
  std::string endpoint;
  std::string serverID;
  std::string accountID;
  std::string deviceID;
  std::string token;  // a secret

  // The endpoint rule ("invalid_binding"), the token rule
  // ("invalid_session"), then the three identifiers in field order
  // ("invalid_connection_credential"); the first failure is thrown as a
  // BackendFailure.
  static BackendConnectionCredential make(std::string endpoint, std::string serverID, std::string accountID,
                                          std::string deviceID, std::string token);
  void validate() const;

  // Whether a session of either kind names the same server, account and
  // device, compared exactly; the endpoint and the token take no part.
  bool matches(const ConnectionSession& session) const;

  // {"endpoint", "serverID", "accountID", "deviceID", "token"}.
  JSONValue json() const;
  // All five strings are required, other keys are ignored; no rule is
  // applied. JSONRecordError for a malformed value.
  static BackendConnectionCredential fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const BackendConnectionCredential&, const BackendConnectionCredential&) = default;
};

// "BackendConnectionCredential(redacted)", whatever the fields: a credential
// never reaches a log line or a test's failure message.
std::ostream& operator<<(std::ostream& out, const BackendConnectionCredential&);

}  // namespace kw
