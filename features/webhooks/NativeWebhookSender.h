#pragma once

#include <optional>
#include <string>

#include "backend/records/NativeWebhookCredential.h"
#include "backend/session/BackendWebhookTask.h"
#include "support/async/Clock.h"
#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"
#include "support/json/JSONValue.h"

namespace kw {

// Posts one webhook task to the user's receiver and turns whatever happens
// into the attempt result the backend takes: {"status": "sent", ...},
// {"status": "failed", "code", ...} or {"status": "unknown"}. The body goes
// out byte for byte as the backend composed it; the sender adds only the
// transport, the bearer token or the signature, and reads at most 64 KiB of
// the answer. It never retries: a retry is a new attempt of the backend's.
//
// The receiver's address comes only from the user's credential and a
// redirect is never followed, so a receiver on this machine or the local
// network is the usual case and stays allowed.
class NativeWebhookSender {
 public:
  static constexpr const char* userAgent = "pet-brannock-agent-observation-webhook";
  static constexpr std::size_t mostAnswerBytes = 65'536;

  // Never throws. The session it makes is used for this call alone and is
  // ended before it returns; `configuration` must be a fresh one per call.
  // The clock is the wall clock of the executor the call runs on.
  static Task<JSONValue> send(BackendWebhookTask task, NativeWebhookCredential credential,
                              HttpConfiguration configuration);

  // {"status": "failed", "code": code} with "statusCode" when a status is
  // given.
  static JSONValue failure(const std::string& code, std::optional<int> status = std::nullopt);
  // Absent and null are false; a number (a boolean as 0 or 1) when not zero;
  // a string when not empty; objects and arrays are true.
  static bool truthy(const JSONValue* field);

  // The attempt result of a 2xx answer's body (evaluated as the receiver's
  // acknowledgement), for a task of `eventId`.
  static JSONValue evaluate(int status, const std::string& body, const std::string* contentType,
                            const std::string& eventId);
  // The delay a "Retry-After" value asks for, in milliseconds between one
  // second and one day, or none when the value is neither a number of
  // seconds nor an HTTP date.
  static std::optional<std::int64_t> retryAfterMilliseconds(const std::string& value, Clock::WallTime now);
  // The lower-case hexadecimal HMAC-SHA256 of `message` under `key`.
  static std::string signature(const std::string& key, const std::string& message);
};

}  // namespace kw
