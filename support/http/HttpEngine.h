#pragma once

// The inside of the HTTP layer: the state one transfer shares between the
// I/O thread and its awaiting task, and the I/O thread itself. Not for use
// outside support/http.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/async/TaskContext.h"
#include "support/http/HttpConfiguration.h"
#include "support/http/HttpError.h"
#include "support/http/HttpRequest.h"

namespace kw::detail {

// Certificates trusted in addition to the system's, parsed once per session.
class TrustedCertificates;

// What a session's transfers share with it and with the I/O thread.
struct HttpSessionShared {
  std::uint64_t id = 0;
  Clock::Duration idleTimeout{};
  Clock::Duration totalTimeout{};
  std::shared_ptr<const TrustedCertificates> extraCertificates;
  std::atomic<std::uint64_t> headsDelivered{0};
};

struct HttpTransferState {
  enum class Goal { head, body };

  HttpTransferState(HttpRequest sent, std::size_t cap, std::shared_ptr<HttpSessionShared> owner);

  // Fixed before the transfer reaches the I/O thread.
  const HttpRequest request;
  const std::size_t maxBodyBytes;
  const std::shared_ptr<HttpSessionShared> session;
  const Clock::Duration idleTimeout;
  const Clock::Duration totalTimeout;

  // --- Shared with the awaiting task, under `mutex`.
  std::mutex mutex;
  std::optional<HttpHead> head;
  bool headTaken = false;
  std::string body;  // arrived and not taken yet
  bool ended = false;
  std::optional<HttpError> error;
  std::shared_ptr<WaitState> waiter;
  Goal waitingFor = Goal::head;

  bool readyLocked(Goal goal) const;
  // Parks `wait` until `goal` is ready, or completes it at once.
  void park(const std::shared_ptr<WaitState>& wait, Goal goal);
  void unpark();

  // --- From the I/O thread (and `finish` before the transfer started).
  // Deliveries wake nobody: the I/O thread wakes a transfer's awaiting task
  // once per pass over its sockets, and at the end.
  void deliverHead(HttpHead answered);
  void deliverBody(const char* data, std::size_t size);
  void wake();
  // Ends the transfer, with or without an error, and wakes its task.
  void finish(std::optional<HttpError> failure);

  std::atomic<bool> finished{false};

  // --- The I/O thread's own.
  void* easy = nullptr;        // CURL*
  void* headerList = nullptr;  // curl_slist*
  void* resolveList = nullptr;  // curl_slist* of a pinned request
  int bodyFd = -1;             // the open request.bodyFile
  HttpHeaders fields;          // of the head being received
  bool headSeen = false;
  bool unreadableHead = false;  // a head ended without a status
  bool touched = false;         // data arrived in this pass
  std::size_t received = 0;
  bool overCap = false;
  std::chrono::steady_clock::time_point lastActivity;
  std::int64_t lastProgress = 0;

 private:
  void wakeLocked(std::shared_ptr<WaitState>& out);
};

// The one I/O thread of the process, with its libcurl multi handle. It is
// made on first use and lives until the process exits: completions may still
// be on their way while static objects are destroyed. At exit, before
// OpenSSL cleans up, the thread lets go of its transfers and ends; a
// transfer started after that fails at once.
class HttpEngine {
 public:
  static HttpEngine& shared();

  void start(std::shared_ptr<HttpTransferState> transfer);
  void cancel(std::shared_ptr<HttpTransferState> transfer);
  // Ends every transfer of the session and drops its connections.
  void closeSession(std::uint64_t sessionId);

  std::uint64_t nextSessionId() { return ++lastSessionId_; }

 private:
  HttpEngine();
  static void stopAtExit();
  struct Impl;
  Impl* impl_;
  std::atomic<std::uint64_t> lastSessionId_{0};
};

// Parses the PEM certificates of `path`; throws std::runtime_error.
std::shared_ptr<const TrustedCertificates> loadTrustedCertificates(const std::string& path);

}  // namespace kw::detail
