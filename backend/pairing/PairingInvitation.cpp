#include "backend/pairing/PairingInvitation.h"

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/pairing/PairingRules.h"
#include "backend/transport/BackendBinding.h"
#include "support/http/HttpURL.h"
#include "support/json/JSONRecordError.h"

namespace kw {

PairingInvitation PairingInvitation::make(std::string endpoint, std::string challengeId, std::string code) {
  BackendBinding::validateEndpoint(endpoint);
  if (!PairingRules::challengeId(challengeId) || !PairingRules::code(code)) {
    throw BackendFailure("invalid_pairing_invitation");
  }
  return PairingInvitation{std::move(endpoint), std::move(challengeId), std::move(code)};
}

PairingInvitation PairingInvitation::fromJSON(const JSONValue& value) {
  ChatWire::keys(value, {"endpoint", "challengeId", "code"});
  std::string endpoint = PairingRules::string(value, "endpoint");
  if (!splitURL(endpoint)) {
    throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, "endpoint", "Invalid URL string at endpoint");
  }
  std::string challengeId = PairingRules::string(value, "challengeId");
  std::string code = PairingRules::string(value, "code");
  return make(std::move(endpoint), std::move(challengeId), std::move(code));
}

JSONValue PairingInvitation::json() const {
  return JSONValue::object({{"endpoint", endpoint}, {"challengeId", challengeId}, {"code", code}});
}

}  // namespace kw
