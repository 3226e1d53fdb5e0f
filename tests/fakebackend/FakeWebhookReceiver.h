#pragma once

#include <string>
#include <utility>

#include "support/http/HttpRequest.h"
#include "support/json/JSONValue.h"

namespace kw::fake {

// A webhook receiver of the user's own, for end-to-end runs: the program
// posts its deliveries to the fake backend's "/_fake/webhook-receiver".
// It checks the credential a test said to expect: the bearer token
// ("Authorization: Bearer ...") and, with a signing secret, the signature
// ("X-Webhook-Signature-V2", HMAC-SHA256 over the timestamp, a dot and the
// exact body); a delivery without them is refused with 401. Every delivery
// that arrives is kept, accepted or not. Not thread-safe: the fake backend
// calls it under its lock.
class FakeWebhookReceiver {
 public:
  // {"bearerToken", "signingSecret"}: what deliveries must carry; an empty
  // or absent member is not checked.
  void expect(const JSONValue& credential);
  // The status and JSON body of the answer to one delivery.
  std::pair<int, JSONValue> receive(const HttpHeaders& headers, const std::string& body);
  // {"expected": {...without the secrets' values...}, "deliveries": [{"eventId", "authorized", "body"}]}
  JSONValue state() const;

 private:
  std::string bearerToken_;
  std::string signingSecret_;
  JSONValue::Array deliveries_;
};

}  // namespace kw::fake
