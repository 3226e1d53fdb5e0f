#pragma once

#include <ostream>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// A pairing with an account that was started and not completed: the
// challenge, the code the user entered, and the two secrets this device made
// for it (the claim secret proves at completion that this device asked; the
// session token becomes its bearer token).
struct PendingPairing {
  std::string endpoint;
  std::string challengeId;  // 22 identifier characters
  std::string code;         // 8 digits
  std::string requestId;
  std::string deviceId;
  std::string label;         // the device's display name
  std::string claimSecret;   // a secret, 43 identifier characters
  std::string sessionToken;  // a secret, 43 identifier characters

  // Checks every field ("invalid_binding" for the endpoint,
  // "invalid_pairing_input" for the rest; the first failure is thrown).
  static PendingPairing make(std::string endpoint, std::string challengeId, std::string code, std::string requestId,
                             std::string deviceId, std::string label, std::string claimSecret,
                             std::string sessionToken);
  // A new pairing: request and device ids from fresh random UUIDs, the two
  // secrets from the secure generator ("pairing_random_failed" when it
  // fails), then the checks of make().
  static PendingPairing start(std::string endpoint, std::string challengeId, std::string code, std::string label);
  void validate() const;

  JSONValue json() const;
  // All eight strings are required, other keys are ignored; no rule is
  // applied.
  static PendingPairing fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const PendingPairing&, const PendingPairing&) = default;

 private:
  static std::string secret();
};

// "PendingPairing(redacted)", whatever the fields.
std::ostream& operator<<(std::ostream& out, const PendingPairing&);

}  // namespace kw
