#include "backend/vault/PendingPairing.h"

#include <algorithm>
#include <cctype>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "support/base/SecureRandom.h"
#include "support/base/UUID.h"
#include "support/json/JSONRecordReader.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

bool identifierOfLength(const std::string& text, std::size_t bytes) {
  return ChatWire::identity(text, 128) && text.size() == bytes;
}

bool validLabel(const std::string& label) {
  if (label.empty() || text::trimWhitespacesAndNewlines(label) != label) return false;
  if (text::utf16Length(label) > 80) return false;
  for (std::size_t i = 0; i < label.size();) {
    char32_t scalar = text::nextScalar(label, i);
    if (scalar < 0x20 || scalar == 0x7F) return false;
  }
  return true;
}

std::string lowerUUID() {
  std::string uuid = makeUUID();
  std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return std::tolower(c); });
  return uuid;
}

}  // namespace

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
  std::string requestId = lowerUUID();
  // The backend reads the device kind from this prefix, and knows only the
  // one the pairing request names as its platform.
  std::string deviceId = "macos_" + lowerUUID();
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
  if (!identifierOfLength(challengeId, 22)) throw invalid;
  if (code.size() != 8 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw invalid;
  }
  if (!ChatWire::identity(requestId, 128) || !ChatWire::identity(deviceId, 128)) throw invalid;
  if (!validLabel(label)) throw invalid;
  if (!identifierOfLength(claimSecret, 43) || !identifierOfLength(sessionToken, 43)) throw invalid;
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
