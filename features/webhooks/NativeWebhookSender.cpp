#include "features/webhooks/NativeWebhookSender.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Executor.h"
#include "support/base/Digest.h"
#include "support/http/HttpError.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpSession.h"
#include "support/http/HttpURL.h"
#include "support/json/JSON.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

JSONValue unknownResult() { return JSONValue::object({{"status", "unknown"}}); }

double wallSeconds(Clock::WallTime time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

bool isRunId(const std::string& text) {
  if (text.empty() || text.size() > 200) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '.' || c == '-';
  });
}

std::string lowerASCII(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The whole text as a floating-point number, as a strict number reader
// takes it: no white space before it and nothing after it.
std::optional<double> wholeNumber(const std::string& text) {
  if (text.empty() || text::isWhitespaceOrNewline(static_cast<unsigned char>(text.front()))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") in seconds since 1970.
std::optional<double> httpDateSeconds(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString("EEE, dd MMM yyyy HH:mm:ss zzz"), icu::Locale("en_US_POSIX"),
                               status);
  if (U_FAILURE(status)) return std::nullopt;
  std::unique_ptr<icu::TimeZone> gmt(icu::TimeZone::createTimeZone("GMT"));
  format.setTimeZone(*gmt);
  format.setLenient(false);
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  icu::ParsePosition position(0);
  const UDate date = format.parse(input, position);
  // The whole text must be the date.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return date / 1000.0;
}

}  // namespace

JSONValue NativeWebhookSender::failure(const std::string& code, std::optional<int> status) {
  JSONValue::Object result{{"status", JSONValue("failed")}, {"code", JSONValue(code)}};
  if (status) result.emplace("statusCode", JSONValue(*status));
  return JSONValue(std::move(result));
}

bool NativeWebhookSender::truthy(const JSONValue* field) {
  if (field == nullptr || field->isNull()) return false;
  if (const auto flag = field->boolean()) return *flag;
  if (const auto number = field->number()) return *number != 0;
  if (const std::string* text = field->string()) return !text->empty();
  return true;
}

std::string NativeWebhookSender::signature(const std::string& key, const std::string& message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac.data(), &length);
  return lowerHex(std::span<const std::uint8_t>(mac.data(), length));
}

std::optional<std::int64_t> NativeWebhookSender::retryAfterMilliseconds(const std::string& value,
                                                                        Clock::WallTime now) {
  std::optional<double> delay = wholeNumber(value);
  if (!delay) {
    const std::optional<double> date = httpDateSeconds(value);
    if (!date) return std::nullopt;
    delay = *date - wallSeconds(now);
  }
  if (!std::isfinite(*delay)) return std::nullopt;
  // Rounded half away from zero, then kept between a second and a day; the
  // bounds are applied before the conversion so a huge delay stays defined.
  const double milliseconds = std::clamp(std::round(*delay * 1000.0), 1000.0, 86'400'000.0);
  return static_cast<std::int64_t>(milliseconds);
}

JSONValue NativeWebhookSender::evaluate(int status, const std::string& body, const std::string* contentType,
                                        const std::string& eventId) {
  if (!text::isValidUTF8(body)) return failure("invalid_response", status);
  JSONValue answer = JSONValue(JSONValue::Object{});
  const std::string_view trimmed = text::trimWhitespacesAndNewlines(body);
  if (!trimmed.empty()) {
    std::optional<JSONValue> parsed = tryParseJSON(body);
    if (!parsed) {
      const bool claimsJSON = contentType != nullptr && lowerASCII(*contentType).find("json") != std::string::npos;
      // A plain-text acknowledgement ("OK") is an empty answer; text that
      // says it is JSON, or looks like an object, must be JSON.
      if (claimsJSON || trimmed.front() == '{') return failure("invalid_response", status);
    } else if (!parsed->isObject()) {
      return failure("invalid_response", status);
    } else {
      answer = std::move(*parsed);
    }
  }

  const JSONValue* echoed = answer.find("eventId");
  if (truthy(echoed) && !(echoed->string() != nullptr && *echoed->string() == eventId)) {
    return failure("invalid_response", status);
  }
  const JSONValue* ok = answer.find("ok");
  if (ok != nullptr && ok->boolean() == false) return failure("receiver_error", status);
  if (truthy(answer.find("error"))) return failure("receiver_error", status);
  const JSONValue* statusField = answer.find("status");
  const std::string word = statusField != nullptr && statusField->string() != nullptr ? *statusField->string() : "";
  if (text::isOneOf(word, {"ignored", "rejected", "failed", "error"})) return failure("receiver_error", status);
  std::string outcome = word == "delivered" || word == "processed" ? word : "accepted";

  if (const JSONValue* completion = answer.find("completion")) {
    if (completion->isObject()) {
      const JSONValue* completionStatus = completion->find("status");
      if (completionStatus == nullptr || completionStatus->string() == nullptr || *completionStatus->string() != "ok") {
        return failure("receiver_error", status);
      }
      if (truthy(completion->find("deliveryError"))) return failure("delivery_error", status);
      const JSONValue* attempted = completion->find("deliveryAttempted");
      const JSONValue* delivered = completion->find("delivered");
      const bool wasDelivered = delivered != nullptr && delivered->boolean() == true;
      if (attempted != nullptr && attempted->boolean() == true && !wasDelivered) {
        return failure("delivery_error", status);
      }
      outcome = wasDelivered ? "delivered" : "processed";
    } else if (completion->isArray()) {
      return failure("receiver_error", status);
    }
  }

  const JSONValue* run = answer.find("runId");
  JSONValue runId = run != nullptr && run->string() != nullptr && isRunId(*run->string()) ? *run : JSONValue();
  return JSONValue::object(
      {{"status", "sent"}, {"statusCode", status}, {"outcome", outcome}, {"runId", std::move(runId)}});
}

Task<JSONValue> NativeWebhookSender::send(BackendWebhookTask task, NativeWebhookCredential credential,
                                          HttpConfiguration configuration) {
  // Checks before anything goes out: a task of another connection, or a
  // connection that cannot authenticate, is never sent.
  try {
    credential.validate();
  } catch (...) {
    co_return failure("permission_denied");
  }
  if (task.connectionId() != credential.connectionId) co_return failure("permission_denied");
  if (credential.url.empty() || !splitURL(credential.url)) co_return failure("permission_denied");
  if (credential.preset == "openclaw" && credential.bearerToken.empty()) co_return failure("permission_denied");
  if (credential.preset == "hermes" && credential.signingSecret.empty()) co_return failure("permission_denied");
  // The event id becomes a header value.
  if (task.eventId().find_first_of("\r\n") != std::string::npos) co_return failure("permission_denied");

  Executor& executor = co_await currentExecutor();
  const Clock& clock = executor.clock();
  const JSONValue* deadlineField = task.value().find("deadline");
  const double deadline = deadlineField != nullptr ? deadlineField->number().value_or(0) : 0;
  const double timeoutMs = task.value().number("timeoutMs", 0);
  const double budget = std::min(deadline / 1000.0 - wallSeconds(clock.wallNow()), timeoutMs / 1000.0);
  // Without a deadline, or past it, the backend has given the attempt up.
  if (!(budget > 0)) co_return unknownResult();
  const Clock::Duration limit = durationFromSeconds(budget);

  HttpSessionScope once;
  std::optional<HttpTransfer> transfer;
  int status = 0;
  const std::string* contentType = nullptr;
  HttpHead head;
  try {
    // Nothing of this session outlives the call: no cookies, cache or
    // stored credentials, and redirects are answers.
    once.session = HttpSession::make(std::move(configuration), limit, limit);
    HttpRequest request;
    request.method = "POST";
    request.url = credential.url;
    request.timeout = limit;
    request.body = task.body();
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("User-Agent", userAgent);
    request.headers.emplace_back("Idempotency-Key", task.eventId());
    request.headers.emplace_back("X-Request-Id", task.eventId());
    if ((credential.preset == "generic" || credential.preset == "openclaw") && !credential.bearerToken.empty()) {
      request.headers.emplace_back("Authorization", "Bearer " + credential.bearerToken);
    }
    if (credential.preset == "hermes") {
      // Signed at the moment of sending: the receiver checks the timestamp's
      // age as well as the signature over it and the exact body.
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count();
      const std::string timestamp = std::to_string(seconds);
      request.headers.emplace_back("X-Webhook-Timestamp", timestamp);
      request.headers.emplace_back("X-Webhook-Signature-V2",
                                   signature(credential.signingSecret, timestamp + "." + task.body()));
    }
    if (co_await isCancelled()) co_return unknownResult();
    transfer.emplace(once.session->start(std::move(request), mostAnswerBytes));
    auto awaitingHead = transfer->head();
    head = co_await awaitingHead;
  } catch (const HttpError& error) {
    if (error.kind() == HttpError::Kind::notHTTP) co_return failure("invalid_response");
    co_return unknownResult();
  } catch (...) {
    // The request may or may not have reached the receiver.
    co_return unknownResult();
  }
  status = head.status;
  if (status < 200 || status > 299) {
    // A refused redirect included; its body is never read.
    transfer->cancel();
    JSONValue result = failure("http_error", status);
    if (const std::string* retryAfter = findHeader(head.headers, "Retry-After")) {
      if (const auto delay = retryAfterMilliseconds(*retryAfter, clock.wallNow())) {
        result.mutableObject()->emplace("retryAfterMs", JSONValue(*delay));
      }
    }
    co_return result;
  }

  std::string body;
  try {
    for (;;) {
      auto awaitingBody = transfer->nextBody();
      std::string piece = co_await awaitingBody;
      if (piece.empty()) break;
      body += piece;
    }
  } catch (const HttpError& error) {
    // The session ends the transfer the moment a byte past the cap arrives.
    if (error.kind() == HttpError::Kind::tooLarge) co_return failure("invalid_response", status);
    co_return unknownResult();
  } catch (...) {
    co_return unknownResult();
  }
  if (body.size() > mostAnswerBytes) co_return failure("invalid_response", status);
  contentType = findHeader(head.headers, "Content-Type");
  co_return evaluate(status, body, contentType, task.eventId());
}

}  // namespace kw
