#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpTransfer.h"

namespace kw {

namespace detail {
struct HttpSessionShared;
}

// What the owner of a session attaches to it for the code that reads its
// answers; the HTTP layer only carries it.
class HttpSessionDelegate {
 public:
  virtual ~HttpSessionDelegate() = default;
};

// A group of transfers with one configuration and one pool of connections,
// which nothing else shares. Every transfer has the session's idle limit (no
// byte moving for that long ends it) and total limit. Answers are delivered
// as they are: a redirect is an answer like any other. Cookies, .netrc
// credentials and URL caches are never used; only http and https URLs are
// fetched; certificates are always verified; loopback addresses are never
// reached through a proxy. Other hosts are reached through the proxy the
// environment names, as libcurl reads it ("https_proxy", "all_proxy",
// "no_proxy" and the like).
//
// Invalidating the session, or releasing its last reference, ends every
// transfer still running on it; a transfer started afterwards ends at once
// without an answer.
class HttpSession {
 public:
  // Throws std::runtime_error when the configuration's extra certificates
  // cannot be read.
  static std::shared_ptr<HttpSession> make(HttpConfiguration configuration, Clock::Duration idleTimeout,
                                           Clock::Duration totalTimeout,
                                           std::shared_ptr<const HttpSessionDelegate> delegate = nullptr);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  const HttpConfiguration& configuration() const noexcept { return configuration_; }
  const std::shared_ptr<const HttpSessionDelegate>& delegate() const noexcept { return delegate_; }
  Clock::Duration idleTimeout() const noexcept { return idleTimeout_; }
  Clock::Duration totalTimeout() const noexcept { return totalTimeout_; }

  // Sends the request now. The body of the answer may hold at most
  // `maxBodyBytes` bytes as decoded: the byte past the cap ends the
  // transfer with HttpError tooLarge the moment it arrives.
  HttpTransfer start(HttpRequest request, std::size_t maxBodyBytes);

  void invalidateAndCancel();
  bool isInvalidated() const;

  // How many answer heads awaiting tasks have taken from this session's
  // transfers, for tests that need to act after a head arrived.
  std::uint64_t headsDelivered() const;

 private:
  HttpSession(HttpConfiguration configuration, Clock::Duration idleTimeout, Clock::Duration totalTimeout,
              std::shared_ptr<const HttpSessionDelegate> delegate);

  HttpConfiguration configuration_;
  Clock::Duration idleTimeout_;
  Clock::Duration totalTimeout_;
  std::shared_ptr<const HttpSessionDelegate> delegate_;
  std::shared_ptr<detail::HttpSessionShared> shared_;
  mutable std::mutex mutex_;
  bool invalidated_ = false;
};

// Invalidates a session when it goes out of scope, whichever way: for the
// sessions made for a single request.
struct HttpSessionScope {
  std::shared_ptr<HttpSession> session;
  ~HttpSessionScope() {
    if (session) session->invalidateAndCancel();
  }
};

// Sends the request on `session` and reads the whole answer.
Task<HttpResponse> fetch(std::shared_ptr<HttpSession> session, HttpRequest request, std::size_t maxBodyBytes);

}  // namespace kw
