#include "tests/fakebackend/FakeWebhookReceiver.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <span>

#include "support/base/Digest.h"

namespace kw::fake {

namespace {

std::string hmacHex(const std::string& key, const std::string& message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac.data(), &length);
  return lowerHex(std::span<const std::uint8_t>(mac.data(), length));
}

bool sameText(const std::string* given, const std::string& expected) {
  return given != nullptr && given->size() == expected.size() &&
         CRYPTO_memcmp(given->data(), expected.data(), expected.size()) == 0;
}

}  // namespace

void FakeWebhookReceiver::expect(const JSONValue& credential) {
  bearerToken_ = credential.text("bearerToken", "");
  signingSecret_ = credential.text("signingSecret", "");
}

std::pair<int, JSONValue> FakeWebhookReceiver::receive(const HttpHeaders& headers, const std::string& body) {
  bool authorized = true;
  if (!bearerToken_.empty()) authorized = sameText(findHeader(headers, "Authorization"), "Bearer " + bearerToken_);
  if (authorized && !signingSecret_.empty()) {
    const std::string* timestamp = findHeader(headers, "X-Webhook-Timestamp");
    authorized = timestamp != nullptr && sameText(findHeader(headers, "X-Webhook-Signature-V2"),
                                                  hmacHex(signingSecret_, *timestamp + "." + body));
  }
  const std::string* eventId = findHeader(headers, "Idempotency-Key");
  deliveries_.push_back(JSONValue::object({{"eventId", eventId ? JSONValue(*eventId) : JSONValue()},
                                           {"authorized", authorized},
                                           {"body", body}}));
  if (!authorized) return {401, JSONValue::object({{"error", "unauthorized"}})};
  return {200, JSONValue::object({{"ok", true}, {"status", "processed"}})};
}

JSONValue FakeWebhookReceiver::state() const {
  return JSONValue::object({{"expected", JSONValue::object({{"bearerToken", !bearerToken_.empty()},
                                                            {"signingSecret", !signingSecret_.empty()}})},
                            {"deliveries", JSONValue(deliveries_)}});
}

}  // namespace kw::fake
