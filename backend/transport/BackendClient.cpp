#include "backend/transport/BackendClient.h"

#include <chrono>

#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendAnswerReader.h"
#include "backend/transport/ClientLocale.h"
#include "support/json/JSON.h"
#include "support/log/NativeRuntimeLog.h"
#include "support/text/Text.h"

namespace kw {

namespace {

using std::chrono::seconds;

constexpr std::string_view kAcceptedFeatures = "aside-intent,moods-v2,proactive-agent-wait,proactive-capability-offer";

BackendFailure invalidDomainResponse(bool write) {
  return BackendFailure("invalid_domain_response", std::nullopt, write);
}

struct Handshake {
  std::string endpoint;
  std::string token;
  std::string locale;
};

// Steps shared by both handshakes, all before any request: the endpoint,
// the token, the locale.
Handshake prepareHandshake(std::string endpoint, std::string token, const std::optional<std::string>& clientLocale) {
  BackendBinding::validateEndpoint(endpoint);
  BackendClient::validateToken(token);
  return Handshake{std::move(endpoint), std::move(token), ClientLocale::resolve(clientLocale)};
}

Task<ConnectionSession> readSession(Handshake handshake, HttpConfiguration configuration,
                                    std::shared_ptr<NativeRuntimeLog> diagnostics) {
  HttpSessionScope handshakeSession{BackendClient::makeSession(configuration, seconds(15), std::move(diagnostics))};
  HttpRequest request = BackendClient::standardRequest("GET", appendingPathComponent(handshake.endpoint, "v1/session"),
                                                       handshake.token, handshake.locale);
  auto read = detail::readBackendAnswer(std::move(request), handshakeSession.session, false,
                                        BackendClient::defaultAnswerCap, nullptr);
  detail::BackendAnswer answer = co_await read;
  handshakeSession.session->invalidateAndCancel();
  // Whatever the decoder says is replaced by one failure of the handshake.
  try {
    if (!answer.json) throw invalidDomainResponse(false);
    co_return ConnectionSession::read(*answer.json);
  } catch (const std::exception&) {
    throw BackendFailure("invalid_session_identity");
  }
}

}  // namespace

BackendClient::BackendClient(BackendBinding binding, std::string token, std::string clientLocale,
                             std::shared_ptr<ChatReceiptJournal> journal, std::shared_ptr<HttpSession> session)
    : binding_(std::move(binding)),
      token_(std::move(token)),
      clientLocale_(std::move(clientLocale)),
      journal_(std::move(journal)),
      session_(std::move(session)),
      chatInvocation_(std::make_unique<ChatRulesInvocation>()),
      readCache_(std::make_shared<BackendReadCache>()) {}

BackendClient::~BackendClient() { session_->invalidateAndCancel(); }

std::shared_ptr<BackendClient> BackendClient::make(BackendBinding binding, std::string token,
                                                   std::shared_ptr<ChatReceiptJournal> journal,
                                                   const HttpConfiguration& configuration,
                                                   const std::optional<std::string>& clientLocale,
                                                   std::shared_ptr<NativeRuntimeLog> diagnostics) {
  // A binding read from storage was not checked when it was decoded; this
  // is where a damaged one is caught.
  binding.validate();
  validateToken(token);
  std::string locale = ClientLocale::resolve(clientLocale);
  auto session = makeSession(configuration, seconds(15), std::move(diagnostics));
  return std::shared_ptr<BackendClient>(new BackendClient(std::move(binding), std::move(token), std::move(locale),
                                                          std::move(journal), std::move(session)));
}

std::shared_ptr<HttpSession> BackendClient::makeSession(const HttpConfiguration& configuration,
                                                        Clock::Duration resourceTimeout,
                                                        std::shared_ptr<NativeRuntimeLog> diagnostics) {
  return HttpSession::make(configuration, seconds(12), resourceTimeout,
                           std::make_shared<NoRedirect>(std::move(diagnostics)));
}

void BackendClient::validateToken(std::string_view token) {
  if (token.empty()) throw BackendFailure("invalid_session");
  for (char c : token) {
    if (c < 0x21 || c > 0x7E) throw BackendFailure("invalid_session");
  }
}

HttpRequest BackendClient::standardRequest(std::string method, std::string url, const std::optional<std::string>& token,
                                           const std::string& locale, std::optional<std::string> body) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = seconds(60);
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  request.headers.emplace_back("x-kelwick-data-protocol", "1");
  request.headers.emplace_back("x-kelwick-accept", std::string(kAcceptedFeatures));
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("Accept-Language", locale);
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
  }
  return request;
}

bool BackendClient::isGenerationExempt(std::string_view route) noexcept {
  return text::isOneOf(
      route, {"v1/capability-offers/answer", "v1/character/feed", "v1/character/feed/reply", "v1/character/feed/seen",
              "v1/memory/clear", "v1/memory/items/forget", "v1/memory/items/undo"});
}

std::size_t BackendClient::answerCap(std::string_view route) noexcept {
  return text::isOneOf(route, {"v1/profile/export/rows", "v1/integrations/webhook/deliveries"}) ? largeAnswerCap
                                                                                                : defaultAnswerCap;
}

namespace {

Task<JSONValue> applicationCall(std::shared_ptr<const BackendClient> client, std::string route,
                                BackendClient::QueryItems query, std::optional<JSONValue> body) {
  const bool write = body.has_value();
  const BackendBinding& binding = client->binding();
  std::string url = appendingPathComponent(binding.endpoint, route);
  std::optional<std::string> encodedBody;
  if (write) {
    encodedBody = writeJSON(*body);  // an encoder failure is thrown before anything is sent
  } else {
    BackendClient::QueryItems items;
    items.reserve(query.size() + 1);
    items.emplace_back("generation", binding.generation);
    for (auto& item : query) items.push_back(std::move(item));
    url += '?';
    url += encodeQuery(items);
  }
  HttpRequest request = BackendClient::standardRequest(write ? "POST" : "GET", std::move(url), client->token(),
                                                       client->clientLocale(), std::move(encodedBody));
  auto read = detail::readBackendAnswer(std::move(request), client->session(), write, BackendClient::answerCap(route),
                                        write ? nullptr : client->readCache());
  detail::BackendAnswer answer = co_await read;
  if (!answer.json) throw invalidDomainResponse(write);
  if (!BackendClient::isGenerationExempt(route)) {
    const JSONValue* generation = answer.json->find("generation");
    if (!generation || !generation->string() || *generation->string() != binding.generation) {
      throw invalidDomainResponse(write);
    }
  }
  co_return std::move(*answer.json);
}

Task<JSONValue> diagnosticLogsCall(std::shared_ptr<const BackendClient> client, std::string level,
                                   std::string correlationId) {
  if (!text::isOneOf(level, {"all", "debug", "info", "warn", "error"}) ||
      (!correlationId.empty() && !NativeRuntimeLog::safeID(correlationId))) {
    throw BackendFailure("invalid_diagnostic_query");
  }
  const BackendBinding& binding = client->binding();
  BackendClient::QueryItems items{{"generation", binding.generation}, {"level", level}};
  if (!correlationId.empty()) items.emplace_back("correlationId", correlationId);
  std::string url = appendingPathComponent(binding.endpoint, "v1/diagnostics/logs") + "?" + encodeQuery(items);
  HttpRequest request = BackendClient::standardRequest("GET", std::move(url), client->token(), client->clientLocale());
  auto read =
      detail::readBackendAnswer(std::move(request), client->session(), false, BackendClient::defaultAnswerCap, nullptr);
  detail::BackendAnswer answer = co_await read;
  JSONValue page = answer.json ? std::move(*answer.json) : parseJSON(answer.body);  // the decoder's own error
  NativeRuntimeLog::validatePage(page, "backend");
  co_return page;
}

}  // namespace

Task<JSONValue> BackendClient::application(std::string route, QueryItems query, std::optional<JSONValue> body) const {
  return applicationCall(shared_from_this(), std::move(route), std::move(query), std::move(body));
}

Task<JSONValue> BackendClient::diagnosticLogs(std::string level, std::string correlationId) const {
  return diagnosticLogsCall(shared_from_this(), std::move(level), std::move(correlationId));
}

Task<std::string> BackendClient::response(HttpRequest request, std::shared_ptr<HttpSession> session,
                                          bool outcomeUnknown, std::size_t maxBytes,
                                          std::shared_ptr<BackendReadCache> readCache) {
  auto read =
      detail::readBackendAnswer(std::move(request), std::move(session), outcomeUnknown, maxBytes, std::move(readCache));
  detail::BackendAnswer answer = co_await read;
  co_return std::move(answer.body);
}

Task<BackendSessionIdentity> BackendClient::bootstrap(std::string endpoint, std::string token,
                                                      std::optional<BackendBinding> expectedBinding,
                                                      HttpConfiguration configuration,
                                                      std::optional<std::string> clientLocale,
                                                      std::shared_ptr<NativeRuntimeLog> diagnostics) {
  if (expectedBinding && expectedBinding->endpoint != endpoint) throw BackendFailure("binding_mismatch");
  Handshake handshake = prepareHandshake(std::move(endpoint), std::move(token), clientLocale);
  const std::string answeredEndpoint = handshake.endpoint;
  auto read = readSession(std::move(handshake), std::move(configuration), std::move(diagnostics));
  ConnectionSession session = co_await read;
  const BackendSessionIdentity* identity = session.active();
  if (!identity) throw BackendFailure("profile_not_active");
  if (expectedBinding && identity->binding(answeredEndpoint) != *expectedBinding) {
    throw BackendFailure("binding_mismatch");
  }
  co_return *identity;
}

Task<ConnectionSession> BackendClient::connectSession(std::string endpoint, std::string token,
                                                      HttpConfiguration configuration,
                                                      std::optional<std::string> clientLocale,
                                                      std::shared_ptr<NativeRuntimeLog> diagnostics) {
  Handshake handshake = prepareHandshake(std::move(endpoint), std::move(token), clientLocale);
  auto read = readSession(std::move(handshake), std::move(configuration), std::move(diagnostics));
  co_return co_await read;
}

}  // namespace kw
