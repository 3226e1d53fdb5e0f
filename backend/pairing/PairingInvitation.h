#pragma once

#include <string>

#include "support/json/JSONValue.h"

namespace kw {

// What a device needs to join an account: the backend's endpoint, the id of
// a pairing challenge an authorised device opened, and its eight-digit code.
// Every way of making one checks it, so an invitation that exists is valid.
struct PairingInvitation {
  std::string endpoint;
  std::string challengeId;
  std::string code;

  // The endpoint rule of a binding ("invalid_binding", before anything
  // else), then the challenge id and the code ("invalid_pairing_invitation").
  static PairingInvitation make(std::string endpoint, std::string challengeId, std::string code);
  // Exactly "endpoint", "challengeId" and "code" ("invalid_chat_wire"), each
  // a string (JSONRecordError otherwise, also for an endpoint that is no
  // URL), then the checks of make().
  static PairingInvitation fromJSON(const JSONValue& value);
  JSONValue json() const;

  friend bool operator==(const PairingInvitation&, const PairingInvitation&) = default;
};

}  // namespace kw
