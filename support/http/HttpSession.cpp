#include "support/http/HttpSession.h"

#include <curl/curl.h>

#include <algorithm>

#include "support/http/HttpEngine.h"

namespace kw {

namespace {

// "http:" or "https:" in any letter case; libcurl refuses every other
// scheme as well, this only spares it the attempt.
bool hasHTTPScheme(std::string_view url) {
  auto startsWith = [url](std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

Clock::Duration bounded(Clock::Duration value, const std::optional<Clock::Duration>& limit) {
  return limit ? std::min(value, *limit) : value;
}

}  // namespace

std::shared_ptr<HttpSession> HttpSession::make(HttpConfiguration configuration, Clock::Duration idleTimeout,
                                               Clock::Duration totalTimeout,
                                               std::shared_ptr<const HttpSessionDelegate> delegate) {
  return std::shared_ptr<HttpSession>(
      new HttpSession(std::move(configuration), idleTimeout, totalTimeout, std::move(delegate)));
}

HttpSession::HttpSession(HttpConfiguration configuration, Clock::Duration idleTimeout, Clock::Duration totalTimeout,
                         std::shared_ptr<const HttpSessionDelegate> delegate)
    : configuration_(std::move(configuration)),
      idleTimeout_(bounded(idleTimeout, configuration_.idleTimeoutLimit)),
      totalTimeout_(bounded(totalTimeout, configuration_.totalTimeoutLimit)),
      delegate_(std::move(delegate)),
      shared_(std::make_shared<detail::HttpSessionShared>()) {
  shared_->id = detail::HttpEngine::shared().nextSessionId();
  shared_->idleTimeout = idleTimeout_;
  shared_->totalTimeout = totalTimeout_;
  if (!configuration_.extraTrustedCertificates.empty()) {
    shared_->extraCertificates = detail::loadTrustedCertificates(configuration_.extraTrustedCertificates);
  }
}

HttpSession::~HttpSession() { invalidateAndCancel(); }

HttpTransfer HttpSession::start(HttpRequest request, std::size_t maxBodyBytes) {
  auto state = std::make_shared<detail::HttpTransferState>(std::move(request), maxBodyBytes, shared_);
  if (!hasHTTPScheme(state->request.url)) {
    state->finish(HttpError(HttpError::Kind::noAnswer, CURLE_UNSUPPORTED_PROTOCOL, "not an http or https URL"));
    return HttpTransfer(std::move(state));
  }
  // Under the lock, so that a start never lands behind the invalidation
  // that would have refused it.
  std::lock_guard lock(mutex_);
  if (invalidated_) {
    state->finish(HttpError(HttpError::Kind::noAnswer, CURLE_ABORTED_BY_CALLBACK, "the session was invalidated"));
  } else {
    detail::HttpEngine::shared().start(state);
  }
  return HttpTransfer(std::move(state));
}

void HttpSession::invalidateAndCancel() {
  std::lock_guard lock(mutex_);
  if (invalidated_) return;
  invalidated_ = true;
  detail::HttpEngine::shared().closeSession(shared_->id);
}

bool HttpSession::isInvalidated() const {
  std::lock_guard lock(mutex_);
  return invalidated_;
}

std::uint64_t HttpSession::headsDelivered() const { return shared_->headsDelivered.load(std::memory_order_relaxed); }

Task<HttpResponse> fetch(std::shared_ptr<HttpSession> session, HttpRequest request, std::size_t maxBodyBytes) {
  HttpTransfer transfer = session->start(std::move(request), maxBodyBytes);
  HttpResponse response;
  auto awaitingHead = transfer.head();
  response.head = co_await awaitingHead;
  for (;;) {
    auto awaitingBody = transfer.nextBody();
    std::string chunk = co_await awaitingBody;
    if (chunk.empty()) break;
    if (response.body.empty()) {
      response.body = std::move(chunk);
    } else {
      response.body += chunk;
    }
  }
  co_return response;
}

}  // namespace kw
