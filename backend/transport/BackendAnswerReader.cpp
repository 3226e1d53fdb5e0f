#include "backend/transport/BackendAnswerReader.h"

#include <exception>
#include <optional>
#include <vector>

#include "backend/chat/ChatErrorEnvelope.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendClient.h"
#include "support/async/Async.h"
#include "support/async/CancellationError.h"
#include "support/base/CaughtError.h"
#include "support/base/UUID.h"
#include "support/http/HttpURL.h"
#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"
#include "support/text/Text.h"

namespace kw::detail {

namespace {

constexpr std::size_t kDecodeOnWorkerBytes = 64 * 1024;

struct Received {
  std::string body;
  int status = 0;
  std::optional<std::string> etag;
};

std::vector<std::string_view> pathComponents(std::string_view url) {
  std::vector<std::string_view> components;
  std::string_view path = pathOfURL(url);
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view component = path.substr(0, slash);
    if (!component.empty()) components.push_back(component);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return components;
}

// The answer of one transfer, with every transport problem and every
// answer outside 200 to 299 turned into a BackendFailure.
Task<Received> receive(HttpRequest request, std::shared_ptr<HttpSession> session, bool outcomeUnknown,
                       std::size_t maxBytes, bool acceptsNotModified) {
  co_await checkCancellation();  // nothing is sent for a task cancelled already
  HttpTransfer transfer = session->start(std::move(request), maxBytes);

  HttpHead head;
  std::optional<HttpError> headError;
  bool cancelled = false;
  try {
    auto awaitingHead = transfer.head();
    head = co_await awaitingHead;
  } catch (const CancellationError&) {
    cancelled = true;
  } catch (const HttpError& error) {
    headError = error;
  }
  if (headError && headError->kind() == HttpError::Kind::notHTTP) {
    throw BackendFailure("invalid_response", std::nullopt, outcomeUnknown);
  }
  if (headError) cancelled = co_await isCancelled();
  if (cancelled || headError) {
    throw BackendFailure(cancelled ? "cancelled_locally" : "backend_unreachable", std::nullopt, outcomeUnknown);
  }

  Received received;
  received.status = head.status;
  for (;;) {
    std::string chunk;
    std::optional<HttpError> bodyError;
    bool bodyCancelled = false;
    try {
      auto awaitingBody = transfer.nextBody();
      chunk = co_await awaitingBody;
    } catch (const CancellationError&) {
      bodyCancelled = true;
    } catch (const HttpError& error) {
      bodyError = error;
    }
    if (bodyError && bodyError->kind() == HttpError::Kind::tooLarge) {
      throw BackendFailure("response_too_large", std::nullopt, outcomeUnknown);
    }
    if (bodyError || bodyCancelled) throw BackendFailure("response_interrupted", std::nullopt, outcomeUnknown);
    if (chunk.empty()) break;
    if (received.body.empty()) {
      received.body = std::move(chunk);
    } else {
      received.body += chunk;
    }
  }

  if (acceptsNotModified && received.status == 304) co_return received;
  if (received.status < 200 || received.status > 299) {
    std::string code = "http_error";
    std::optional<std::string> reason;
    if (std::optional<JSONValue> json = tryParseJSON(received.body)) {
      try {
        ChatErrorEnvelope envelope = ChatErrorEnvelope::read(*json);
        code = std::move(envelope.error.code);
        reason = std::move(envelope.error.reason);
      } catch (const std::exception&) {
        // not an envelope: "http_error" without a reason
      }
    }
    // Redirects (refused) and 5xx leave a change request's effect unknown;
    // 1xx and 4xx are clear answers.
    const bool unknown =
        outcomeUnknown && (received.status >= 500 || (received.status >= 300 && received.status <= 399));
    throw BackendFailure(std::move(code), received.status, unknown, std::nullopt, std::nullopt, std::move(reason));
  }
  if (const std::string* etag = findHeader(head.headers, "ETag")) received.etag = *etag;
  co_return received;
}

void write(const std::shared_ptr<NativeRuntimeLog>& log, std::string_view level, std::string_view event,
           JSONValue::Object fields) {
  if (log) log->write(level, event, std::move(fields));
}

bool isDeliveryClaim(const HttpRequest& request, const std::vector<std::string_view>& components) {
  const std::size_t n = components.size();
  return request.method == "POST" && n >= 3 && components[n - 3] == "v1" && components[n - 2] == "deliveries" &&
         components[n - 1] == "claim";
}

// A delivery claim refused with a 409 that the claim protocol expects is
// normal operation, not an error.
bool isExpectedClaimConflict(bool deliveryClaim, const BackendFailure& failure) {
  return deliveryClaim && failure.status() == 409 &&
         text::isOneOf(failure.code(), {"target_unavailable", "delivery_claimed", "claim_lost", "delivery_conflict",
                                        "candidate_expired"});
}

}  // namespace

std::string routeArea(std::string_view url) {
  std::vector<std::string_view> components = pathComponents(url);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (components[i] != "v1") continue;
    if (i + 1 < components.size() &&
        text::isOneOf(components[i + 1], {"chat", "activity", "privacy", "onboarding", "settings", "character",
                                          "memory", "history", "model", "device", "devices", "pairing", "session",
                                          "profile", "presence", "deliveries", "integrations", "diagnostics"})) {
      return std::string(components[i + 1]);
    }
    break;
  }
  return "unknown";
}

Task<BackendAnswer> readBackendAnswer(HttpRequest request, std::shared_ptr<HttpSession> session, bool outcomeUnknown,
                                      std::size_t maxBytes, std::shared_ptr<BackendReadCache> readCache) {
  const bool isRead = request.isRead();

  std::optional<std::string> key;
  std::optional<BackendReadCache::Entry> cached;
  if (readCache && isRead && !request.url.empty()) {
    key = request.url;
    cached = readCache->lookup(*key);
    if (cached) setHeader(request.headers, "If-None-Match", cached->etag);
  }

  const std::string requestId = makeUUID();
  setHeader(request.headers, "X-Request-Id", requestId);

  std::shared_ptr<NativeRuntimeLog> log;
  if (auto* delegate = dynamic_cast<const NoRedirect*>(session->delegate().get())) log = delegate->diagnostics();
  Executor& executor = co_await currentExecutor();
  const Clock::TimePoint started = executor.now();
  auto elapsedMs = [&executor, started] {
    return std::chrono::duration<double, std::milli>(executor.now() - started).count();
  };

  const std::vector<std::string_view> components = pathComponents(request.url);
  const bool deliveryClaim = isDeliveryClaim(request, components);
  JSONValue::Object requestFields{{"requestId", JSONValue(requestId)},
                                  {"method", JSONValue(request.effectiveMethod())},
                                  {"route", JSONValue(routeArea(request.url))}};
  if (request.body) {
    const std::string* contentType = findHeader(request.headers, "Content-Type");
    if (contentType && *contentType == "application/json") {
      std::optional<JSONValue> body = tryParseJSON(*request.body);
      const JSONValue* operationId = body && body->isObject() ? body->find("operationId") : nullptr;
      if (operationId && operationId->string() && NativeRuntimeLog::safeID(*operationId->string())) {
        requestFields.insert_or_assign("operationId", *operationId);
      }
    }
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (components[i] != "jobs") continue;
    if (i + 1 < components.size() && NativeRuntimeLog::safeID(components[i + 1])) {
      requestFields.insert_or_assign("operationId", JSONValue(std::string(components[i + 1])));
    }
    break;
  }

  if (!isRead) write(log, "info", "http.started", requestFields);

  std::exception_ptr failure;
  Received received;
  try {
    auto receiving = receive(std::move(request), std::move(session), outcomeUnknown, maxBytes, cached.has_value());
    received = co_await receiving;
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    JSONValue::Object fields = requestFields;
    fields.insert_or_assign("durationMs", JSONValue(elapsedMs()));
    if (const std::optional<BackendFailure> error = caughtAs<BackendFailure>(failure)) {
      fields.insert_or_assign("code", JSONValue(error->code()));
      if (error->status()) fields.insert_or_assign("httpStatus", JSONValue(*error->status()));
      fields.insert_or_assign("outcomeUnknown", JSONValue(error->outcomeUnknown()));
      if (isRead) write(log, "info", "http.started", requestFields);
      write(log, isExpectedClaimConflict(deliveryClaim, *error) ? "info" : "error", "http.failed", std::move(fields));
    } else {
      const bool cancelled = caughtAs<CancellationError>(failure).has_value();
      fields.insert_or_assign("code", JSONValue(cancelled ? "cancelled_locally" : "invalid_response"));
      fields.insert_or_assign("outcomeUnknown", JSONValue(outcomeUnknown));
      if (isRead) write(log, "info", "http.started", requestFields);
      write(log, "error", "http.failed", std::move(fields));
    }
    std::rethrow_exception(failure);
  }

  BackendAnswer answer;
  if (received.status == 304 && cached) {
    answer.body = std::move(cached->body);  // the entry keeps its place
  } else {
    if (key) readCache->store(*key, received.etag, received.body);
    answer.body = std::move(received.body);
  }

  JSONValue::Object fields = requestFields;
  if (answer.body.size() >= kDecodeOnWorkerBytes) {
    // Decoding a large answer takes milliseconds: not on the caller's
    // executor, which is usually the main thread.
    const std::string& body = answer.body;
    auto decoding = onWorker([&body] { return tryParseJSON(body); });
    answer.json = co_await decoding;
  } else {
    answer.json = tryParseJSON(answer.body);
  }
  bool failedReceipt = false;
  if (answer.json) {
    const JSONValue& value = *answer.json;
    const JSONValue* operationId = value.find("operationId");
    if (operationId && operationId->string() && NativeRuntimeLog::safeID(*operationId->string())) {
      fields.insert_or_assign("operationId", *operationId);
    }
    const JSONValue* status = value.find("status");
    const JSONValue* error = value.find("error");
    const JSONValue* code = error ? error->find("code") : nullptr;
    fields.insert_or_assign("status", status ? *status : JSONValue());
    fields.insert_or_assign("code", code ? *code : JSONValue());
    failedReceipt = status && status->string() && *status->string() == "failed";
  }
  const double durationMs = elapsedMs();
  fields.insert_or_assign("durationMs", JSONValue(durationMs));

  if (!isRead) {
    write(log, failedReceipt ? "error" : "info", failedReceipt ? "http.receipt.failed" : "http.completed",
          std::move(fields));
  } else if (failedReceipt) {
    write(log, "info", "http.started", requestFields);
    write(log, "error", "http.receipt.failed", std::move(fields));
  } else if (durationMs <= 1000) {
    write(log, "info", "http.summary", std::move(fields));
  } else {
    write(log, "info", "http.started", requestFields);
    write(log, "info", "http.completed", std::move(fields));
  }
  co_return answer;
}

}  // namespace kw::detail
