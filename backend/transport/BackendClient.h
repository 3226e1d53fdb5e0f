#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "backend/chat/ChatRulesInvocation.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendReadCache.h"
#include "backend/transport/BackendSessionIdentity.h"
#include "backend/transport/ChatReceiptJournal.h"
#include "backend/transport/ConnectionSession.h"
#include "support/async/Task.h"
#include "support/http/HttpSession.h"
#include "support/http/HttpURL.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeRuntimeLog;

// The delegate of every session the backend transport makes: it carries
// the runtime log the answers' readers write to (none: nothing is logged).
// Redirects are refused by the sessions themselves.
class NoRedirect : public HttpSessionDelegate {
 public:
  explicit NoRedirect(std::shared_ptr<NativeRuntimeLog> diagnostics) : diagnostics_(std::move(diagnostics)) {}
  const std::shared_ptr<NativeRuntimeLog>& diagnostics() const noexcept { return diagnostics_; }

 private:
  std::shared_ptr<NativeRuntimeLog> diagnostics_;
};

// The transport of one backend binding and token. Its fields never change;
// a new binding, generation or token means a new client. It lives in a
// std::shared_ptr that each of its calls holds while it runs; releasing the
// last reference invalidates its session, ending every transfer still
// running on it, including those others started with `session()`.
class BackendClient : public std::enable_shared_from_this<BackendClient> {
 public:
  using QueryItems = URLQueryItems;

  static constexpr std::size_t defaultAnswerCap = 1048576;  // 1 MiB
  static constexpr std::size_t largeAnswerCap = 3145728;    // 3 MiB, for the two bulk routes

  // Validates the binding ("invalid_binding") and the token
  // ("invalid_session"), resolves the locale ("invalid_client_locale") and
  // makes the session (15 s total limit).
  static std::shared_ptr<BackendClient> make(BackendBinding binding, std::string token,
                                             std::shared_ptr<ChatReceiptJournal> journal,
                                             const HttpConfiguration& configuration,
                                             const std::optional<std::string>& clientLocale,
                                             std::shared_ptr<NativeRuntimeLog> diagnostics);
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  const BackendBinding& binding() const noexcept { return binding_; }
  const std::string& token() const noexcept { return token_; }
  const std::string& clientLocale() const noexcept { return clientLocale_; }
  const std::shared_ptr<ChatReceiptJournal>& journal() const noexcept { return journal_; }
  const std::shared_ptr<HttpSession>& session() const noexcept { return session_; }
  ChatRulesInvocation& chatInvocation() const noexcept { return *chatInvocation_; }
  const std::shared_ptr<BackendReadCache>& readCache() const noexcept { return readCache_; }

  // A session with the transport's fixed settings: 12 s idle limit, the
  // given total limit, and a NoRedirect delegate carrying `diagnostics`.
  static std::shared_ptr<HttpSession> makeSession(const HttpConfiguration& configuration,
                                                  Clock::Duration resourceTimeout,
                                                  std::shared_ptr<NativeRuntimeLog> diagnostics);

  // Not empty, every character from U+0021 to U+007E. Throws BackendFailure
  // "invalid_session".
  static void validateToken(std::string_view token);

  // A request with the standard backend headers: the bearer (when a token
  // is given), the data protocol, the accepted wire features, "Accept",
  // "Accept-Language" and, with a body, "Content-Type"; a 60 s limit.
  static HttpRequest standardRequest(std::string method, std::string url, const std::optional<std::string>& token,
                                     const std::string& locale, std::optional<std::string> body = std::nullopt);

  // One domain call: a read (no body: GET with "generation" first, then the
  // caller's items, through the read cache) or a write (POST of the compact
  // JSON body, no query). The answer must be JSON and, unless the route is
  // exempt, an object whose "generation" is the binding's; otherwise
  // "invalid_domain_response", outcome unknown for a write. The route is
  // its path, "v1/...".
  Task<JSONValue> application(std::string route, QueryItems query, std::optional<JSONValue> body) const;

  // A page of the backend's own diagnostics log (level "all", "debug",
  // "info", "warn" or "error"; correlation id empty or a safe id).
  Task<JSONValue> diagnosticLogs(std::string level, std::string correlationId) const;

  // Sends a prepared request and reads its answer body under the cap; the
  // failures, the outcome-unknown rule, the read cache and the request log
  // are all here. A task cancelled before sending gets kw::CancellationError.
  static Task<std::string> response(HttpRequest request, std::shared_ptr<HttpSession> session, bool outcomeUnknown,
                                    std::size_t maxBytes, std::shared_ptr<BackendReadCache> readCache);

  // The session handshake before a client exists: GET "v1/session" on a
  // session of its own, invalidated once the answer is read.
  static Task<BackendSessionIdentity> bootstrap(std::string endpoint, std::string token,
                                                std::optional<BackendBinding> expectedBinding,
                                                HttpConfiguration configuration,
                                                std::optional<std::string> clientLocale,
                                                std::shared_ptr<NativeRuntimeLog> diagnostics);
  // The same read, returning the session as decoded, active or not.
  static Task<ConnectionSession> connectSession(std::string endpoint, std::string token,
                                                HttpConfiguration configuration,
                                                std::optional<std::string> clientLocale,
                                                std::shared_ptr<NativeRuntimeLog> diagnostics);

  // The routes whose answers are not checked for the generation.
  static bool isGenerationExempt(std::string_view route) noexcept;
  static std::size_t answerCap(std::string_view route) noexcept;

 private:
  BackendClient(BackendBinding binding, std::string token, std::string clientLocale,
                std::shared_ptr<ChatReceiptJournal> journal, std::shared_ptr<HttpSession> session);

  const BackendBinding binding_;
  const std::string token_;
  const std::string clientLocale_;
  const std::shared_ptr<ChatReceiptJournal> journal_;
  const std::shared_ptr<HttpSession> session_;
  const std::unique_ptr<ChatRulesInvocation> chatInvocation_;
  const std::shared_ptr<BackendReadCache> readCache_;
};

}  // namespace kw
