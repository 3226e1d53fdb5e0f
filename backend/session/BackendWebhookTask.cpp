#include "backend/session/BackendWebhookTask.h"

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/failure/BackendFailure.h"
#include "support/base/Numeric.h"
#include "support/text/Text.h"

namespace kw {
namespace {

void task(bool condition) {
  if (!condition) throw BackendFailure("invalid_webhook_task");
}
void result(bool condition) {
  if (!condition) throw BackendFailure("invalid_webhook_result");
}

const std::string* stringAt(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member != nullptr ? member->string() : nullptr;
}

bool identifier(const std::string* text) { return text != nullptr && NativeDomainWire::isIdentifier(*text, 128); }

bool wholeWithin(const JSONValue* value, double low, double high) {
  if (value == nullptr || !NativeDomainWire::isNumberWithin(*value, low, high)) return false;
  return exactInt64(*value->number()).has_value();
}

bool runId(const std::string& text) {
  if (text.empty() || text.size() > 200) return false;
  for (char c : text) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
                   c == '.' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

void BackendWebhookTask::validateResult(const JSONValue& value) {
  const std::string* status = stringAt(value, "status");
  if (status != nullptr && *status == "unknown") {
    NativeDomainWire::exact(value, {"status"});
    return;
  }
  if (status != nullptr && *status == "sent") {
    NativeDomainWire::exact(value, {"status", "statusCode", "outcome", "runId"});
    result(wholeWithin(value.find("statusCode"), 200, 299));
    const std::string* outcome = stringAt(value, "outcome");
    result(outcome != nullptr && text::isOneOf(*outcome, {"accepted", "processed", "delivered"}));
    const JSONValue& run = *value.find("runId");
    result(run.isNull() || (run.string() != nullptr && runId(*run.string())));
    return;
  }
  if (status != nullptr && *status == "failed") {
    const bool hasStatusCode = value.find("statusCode") != nullptr;
    const bool hasRetry = value.find("retryAfterMs") != nullptr;
    if (hasStatusCode && hasRetry) {
      NativeDomainWire::exact(value, {"status", "code", "statusCode", "retryAfterMs"});
    } else if (hasStatusCode) {
      NativeDomainWire::exact(value, {"status", "code", "statusCode"});
    } else if (hasRetry) {
      NativeDomainWire::exact(value, {"status", "code", "retryAfterMs"});
    } else {
      NativeDomainWire::exact(value, {"status", "code"});
    }
    const std::string* code = stringAt(value, "code");
    result(code != nullptr && text::isOneOf(*code, {"http_error", "network_error", "receiver_error", "delivery_error",
                                                    "invalid_response", "permission_denied"}));
    result(!hasStatusCode || wholeWithin(value.find("statusCode"), 100, 599));
    result(!hasRetry || wholeWithin(value.find("retryAfterMs"), 0, 86'400'000));
    return;
  }
  result(false);
}

BackendWebhookTask::BackendWebhookTask(JSONValue value) {
  NativeDomainWire::exact(
      value, {"generation", "taskId", "connectionId", "eventId", "kind", "body", "timeoutMs", "status", "revision",
              "attempts", "createdAt", "nextAt", "attemptId", "deadline", "result"});
  task(identifier(stringAt(value, "generation")) && identifier(stringAt(value, "taskId")) &&
       identifier(stringAt(value, "connectionId")));
  const std::string* event = stringAt(value, "eventId");
  task(event != nullptr && !event->empty() && text::utf16Length(*event) <= 300);
  const std::string* kind = stringAt(value, "kind");
  task(kind != nullptr && text::isOneOf(*kind, {"activity_card", "daily_recap", "weekly_recap", "test"}));
  const std::string* body = stringAt(value, "body");
  task(body != nullptr && body->size() <= 262'144);
  std::optional<double> timeout = value.find("timeoutMs")->number();
  task(timeout == 25000.0 || timeout == 90000.0);
  const std::string* status = stringAt(value, "status");
  task(status != nullptr && text::isOneOf(*status, {"pending", "running", "sent", "blocked", "unknown"}));
  for (std::string_view key : {"revision", "attempts", "createdAt", "nextAt"}) {
    task(NativeDomainWire::isCount(*value.find(key)));
  }
  const JSONValue& attempt = *value.find("attemptId");
  task(attempt.isNull() || identifier(attempt.string()));
  const JSONValue& deadline = *value.find("deadline");
  task(deadline.isNull() || NativeDomainWire::isCount(deadline));
  const JSONValue& attemptResult = *value.find("result");
  if (!attemptResult.isNull()) {
    task(attemptResult.isObject());
    validateResult(attemptResult);
  }
  value_ = std::move(value);
}

const std::string& BackendWebhookTask::taskId() const noexcept { return value_.find("taskId")->text(); }
const std::string& BackendWebhookTask::generation() const noexcept { return value_.find("generation")->text(); }
const std::string& BackendWebhookTask::connectionId() const noexcept { return value_.find("connectionId")->text(); }
const std::string& BackendWebhookTask::eventId() const noexcept { return value_.find("eventId")->text(); }
const std::string& BackendWebhookTask::body() const noexcept { return value_.find("body")->text(); }
const std::string& BackendWebhookTask::status() const noexcept { return value_.find("status")->text(); }

std::optional<std::string> BackendWebhookTask::attemptId() const {
  const std::string* id = value_.find("attemptId")->string();
  return id ? std::optional<std::string>(*id) : std::nullopt;
}

std::chrono::seconds BackendWebhookTask::timeout() const noexcept {
  return value_.find("timeoutMs")->number() == 90000.0 ? std::chrono::seconds(90) : std::chrono::seconds(25);
}

}  // namespace kw
