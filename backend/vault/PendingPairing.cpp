#include "backend/vault/PendingPairing.h"

#include <stdexcept>

#include "backend/failure/BackendFailure.h"
#include "backend/pairing/PairingRules.h"
#include "backend/transport/BackendBinding.h"
#include "support/base/SecureRandom.h"
#include "support/base/UUID.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

PendingPairing PendingPairing::make(std::string endpoint, std::string challengeId, std::string code,
                                    std::string requestId, std::string deviceId, std::string label,
                                    std::string claimSecret, std::string sessionToken) {
  PendingPairing pairing{std::move(endpoint), std::move(challengeId), std::move(code),        std::move(requestId),
                         std::move(deviceId), std::move(label),       std::move(claimSecret), std::move(sessionToken)};
  pairing.validate();
  return pairing;
}

PendingPairing PendingPairing::start(std::string endpoint, std::string challengeId, std::string code,
                                     std::string label) {
  std::string requestId, deviceId;
  try {
    requestId = makeLowerCaseUUID();
    // The backend reads the device kind from this prefix, and knows only the
    // one the pairing request names as its platform.
    deviceId = "macos_" + makeLowerCaseUUID();
  } catch (const std::runtime_error&) {
    throw BackendFailure("pairing_random_failed");  // no random source
  }
  std::string claimSecret = secret();
  std::string sessionToken = secret();
  return make(std::move(endpoint), std::move(challengeId), std::move(code), std::move(requestId), std::move(deviceId),
              std::move(label), std::move(claimSecret), std::move(sessionToken));
}

std::string PendingPairing::secret() {
  std::optional<std::string> token = makeSecretToken();
  if (!token) throw BackendFailure("pairing_random_failed");
  return *token;
}

void PendingPairing::validate() const {
  BackendBinding::validateEndpoint(endpoint);
  const BackendFailure invalid("invalid_pairing_input");
  if (!PairingRules::challengeId(challengeId) || !PairingRules::code(code)) throw invalid;
  if (!PairingRules::identifier(requestId) || !PairingRules::identifier(deviceId)) throw invalid;
  if (!PairingRules::label(label)) throw invalid;
  auto isSecret = [](const std::string& text) { return PairingRules::identifier(text) && text.size() == 43; };
  if (!isSecret(claimSecret) || !isSecret(sessionToken)) throw invalid;
}

JSONValue PendingPairing::json() const {
  return JSONValue(JSONValue::Object{{"endpoint", JSONValue(endpoint)},
                                     {"challengeId", JSONValue(challengeId)},
                                     {"code", JSONValue(code)},
                                     {"requestId", JSONValue(requestId)},
                                     {"deviceId", JSONValue(deviceId)},
                                     {"label", JSONValue(label)},
                                     {"claimSecret", JSONValue(claimSecret)},
                                     {"sessionToken", JSONValue(sessionToken)}});
}

PendingPairing PendingPairing::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return PendingPairing{reader.string("endpoint"),    reader.string("challengeId"), reader.string("code"),
                        reader.string("requestId"),   reader.string("deviceId"),    reader.string("label"),
                        reader.string("claimSecret"), reader.string("sessionToken")};
}

std::ostream& operator<<(std::ostream& out, const PendingPairing&) { return out << "PendingPairing(redacted)"; }

}  // namespace kw
