#pragma once

#include <ostream>
#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// What the device keeps of a webhook connection: the receiver's address and
// its secrets, which the backend's webhook policy never holds. The vault
// keeps it per binding.
struct NativeWebhookCredential {
  std::string connectionId;
  std::string url;             // empty: a connection without an address yet;
                               // plain http only to a loopback host
  std::string preset;          // "generic", "openclaw" or "hermes"
  std::string openClawTarget;  // "agent" or "wake", for every preset
  std::string bearerToken;     // may be empty
  std::string signingSecret;   // may be empty

  // Throws BackendFailure "invalid_webhook_connection" when a rule is broken.
  static NativeWebhookCredential make(std::string connectionId, std::string url, std::string preset,
                                      std::string openClawTarget, std::string bearerToken, std::string signingSecret);
  void validate() const;

  // The six fields under their names.
  JSONValue json() const;
  // All six strings are required; no rule is applied.
  static NativeWebhookCredential fromJSON(const JSONValue& value, const std::string& path = "");

  friend bool operator==(const NativeWebhookCredential&, const NativeWebhookCredential&) = default;
};

// Names only the type: the record holds secrets.
std::ostream& operator<<(std::ostream& out, const NativeWebhookCredential&);

}  // namespace kw
