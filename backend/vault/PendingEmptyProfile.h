#pragma once

#include <string>

#include "backend/vault/BackendConnectionCredential.h"
#include "support/json/JSONValue.h"

namespace kw {

// The preparation of a new, empty backend profile that was started and not
// finished: the credential it runs under, the migration's id and the user's
// time zone.
struct PendingEmptyProfile {
  BackendConnectionCredential credential;
  std::string migrationId;
  std::string timeZone;

  // The credential's own checks (their failures pass unchanged), then the
  // migration id and the time zone ("invalid_profile_request").
  static PendingEmptyProfile make(BackendConnectionCredential credential, std::string migrationId,
                                  std::string timeZone);
  void validate() const;

  JSONValue json() const;
  static PendingEmptyProfile fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const PendingEmptyProfile&, const PendingEmptyProfile&) = default;
};

// Redacted: it holds the credential.
std::ostream& operator<<(std::ostream& out, const PendingEmptyProfile&);

}  // namespace kw
