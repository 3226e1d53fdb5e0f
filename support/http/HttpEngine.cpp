#include "support/http/HttpEngine.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace kw::detail {

class TrustedCertificates {
 public:
  TrustedCertificates() = default;
  TrustedCertificates(const TrustedCertificates&) = delete;
  TrustedCertificates& operator=(const TrustedCertificates&) = delete;
  ~TrustedCertificates() {
    for (X509* certificate : certificates) X509_free(certificate);
  }
  std::vector<X509*> certificates;
};

std::shared_ptr<const TrustedCertificates> loadTrustedCertificates(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open the trusted certificates " + path);
  auto trusted = std::make_shared<TrustedCertificates>();
  while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
    trusted->certificates.push_back(certificate);
  }
  std::fclose(file);
  ERR_clear_error();
  if (trusted->certificates.empty()) throw std::runtime_error("no certificate in " + path);
  return trusted;
}

// ---------------------------------------------------------------------------
// Transfer state

HttpTransferState::HttpTransferState(HttpRequest sent, std::size_t cap, std::shared_ptr<HttpSessionShared> owner)
    : request(std::move(sent)),
      maxBodyBytes(cap),
      session(std::move(owner)),
      // The request's own limit is an idle limit too, as in the platform
      // sessions this layer stands in for.
      idleTimeout(std::min(session->idleTimeout, request.timeout)),
      totalTimeout(session->totalTimeout) {}

bool HttpTransferState::readyLocked(Goal goal) const {
  if (goal == Goal::head) return (head && !headTaken) || error || ended;
  return !body.empty() || error || ended;
}

void HttpTransferState::wakeLocked(std::shared_ptr<WaitState>& out) {
  if (waiter && readyLocked(waitingFor)) out = std::move(waiter);
}

void HttpTransferState::park(const std::shared_ptr<WaitState>& wait, Goal goal) {
  {
    std::lock_guard lock(mutex);
    if (!readyLocked(goal)) {
      waiter = wait;
      waitingFor = goal;
      return;
    }
  }
  wait->complete();
}

void HttpTransferState::unpark() {
  std::shared_ptr<WaitState> dropped;
  std::lock_guard lock(mutex);
  dropped = std::move(waiter);
}

void HttpTransferState::deliverHead(HttpHead answered) {
  std::lock_guard lock(mutex);
  head = std::move(answered);
}

void HttpTransferState::deliverBody(const char* data, std::size_t size) {
  std::lock_guard lock(mutex);
  body.append(data, size);
}

// The I/O thread hands its reference to the wait over with the resumption,
// so the task's frame and result (an exception among them) are freed on the
// task's executor and never here.
void HttpTransferState::wake() {
  std::shared_ptr<WaitState> waiting;
  {
    std::lock_guard lock(mutex);
    wakeLocked(waiting);
  }
  if (waiting) WaitState::complete(std::move(waiting));
}

void HttpTransferState::finish(std::optional<HttpError> failure) {
  if (finished.exchange(true)) return;
  std::shared_ptr<WaitState> wake;
  {
    std::lock_guard lock(mutex);
    if (failure) {
      error = std::move(failure);
    } else {
      ended = true;
    }
    wakeLocked(wake);
  }
  if (wake) WaitState::complete(std::move(wake));
}

// ---------------------------------------------------------------------------
// The I/O thread

namespace {

constexpr int kAbortedCode = CURLE_ABORTED_BY_CALLBACK;

std::string trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<HttpTransferState*>(user);
  const std::size_t length = size * count;
  transfer->lastActivity = std::chrono::steady_clock::now();
  if (transfer->headSeen) return length;  // trailer fields
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(transfer->easy), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200 && status != 101) {
      transfer->fields.clear();  // an interim answer; the final one follows
      return length;
    }
    if (status < 100) {
      // No status line was read: this head tells nothing of what the
      // server did, and delivered it would pass for a clear refusal.
      transfer->unreadableHead = true;
      return 0;  // ends the transfer
    }
    transfer->headSeen = true;
    transfer->deliverHead(HttpHead{static_cast<int>(status), std::move(transfer->fields)});
    transfer->touched = true;
    return length;
  }
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->fields.clear();
    return length;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !transfer->fields.empty()) {
    // A folded continuation line. Appended in two steps: GCC 12 at -O3 warns
    // falsely about overlap on `" " + string`.
    std::string& value = transfer->fields.back().second;
    value += ' ';
    value += trimmed(line);
    return length;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  transfer->fields.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  return length;
}

// The next piece of a streamed request body; 0 at the end of the file.
std::size_t onReadBody(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<HttpTransferState*>(user);
  ssize_t got;
  do {
    got = ::read(transfer->bodyFd, buffer, size * count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return CURL_READFUNC_ABORT;
  transfer->lastActivity = std::chrono::steady_clock::now();
  return static_cast<std::size_t>(got);
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<HttpTransferState*>(user);
  const std::size_t length = size * count;
  transfer->lastActivity = std::chrono::steady_clock::now();
  if (length > transfer->maxBodyBytes - transfer->received) {
    transfer->overCap = true;
    return 0;  // anything but `length` ends the transfer here
  }
  transfer->received += length;
  transfer->deliverBody(data, length);
  transfer->touched = true;
  return length;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<HttpTransferState*>(user);
  const std::int64_t moved = downloaded + uploaded;
  if (moved != transfer->lastProgress) {
    transfer->lastProgress = moved;
    transfer->lastActivity = std::chrono::steady_clock::now();
  }
  return 0;
}

CURLcode onSSLContext(CURL*, void* context, void* user) {
  auto* trusted = static_cast<const TrustedCertificates*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
  for (X509* certificate : trusted->certificates) X509_STORE_add_cert(store, certificate);
  ERR_clear_error();  // a certificate the store holds already is not a failure
  return CURLE_OK;
}

long milliseconds(Clock::Duration duration) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return static_cast<long>(std::clamp<std::int64_t>(ms, 1, LONG_MAX));
}

// The hosts that are never reached through a proxy: the environment's list
// with the loopback names added.
std::string noProxyHosts() {
  std::string hosts = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value) + "," + hosts;
  }
  return hosts;
}

}  // namespace

struct HttpEngine::Impl {
  struct Command {
    enum class Kind { start, cancel, close } kind;
    std::shared_ptr<HttpTransferState> transfer;
    std::uint64_t session = 0;
  };
  struct SessionEntry {
    CURLSH* share = nullptr;
    std::set<HttpTransferState*> transfers;
  };

  CURLM* multi = nullptr;
  std::thread thread;
  pid_t process = ::getpid();
  std::mutex mutex;
  std::vector<Command> commands;
  bool stopping = false;
  std::string noProxy = noProxyHosts();

  // The I/O thread's own.
  std::map<HttpTransferState*, std::shared_ptr<HttpTransferState>> active;
  std::map<std::uint64_t, SessionEntry> sessions;

  void post(Command command) {
    {
      std::lock_guard lock(mutex);
      if (!stopping) {
        commands.push_back(std::move(command));
        curl_multi_wakeup(multi);
        return;
      }
    }
    // Once the I/O thread has ended, a new transfer fails here and now.
    if (command.kind == Command::Kind::start) {
      command.transfer->finish(HttpError(HttpError::Kind::noAnswer, kAbortedCode, "the process is ending"));
    }
  }

  // At exit, before OpenSSL's own exit handler frees what the I/O thread
  // uses: ends the thread and waits for it.
  void stop() {
    // A forked child has no I/O thread to wait for, and the I/O thread
    // cannot wait for itself.
    if (::getpid() != process || std::this_thread::get_id() == thread.get_id()) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
  }

  // The I/O thread's last pass: libcurl lets go of its connections while
  // OpenSSL still stands. The awaiting tasks are not woken: the executors
  // they resume on may be gone by now, and the process is ending. Their
  // states stay with the engine, which is never freed.
  void abortAll() {
    for (auto& [raw, transfer] : active) {
      // Leaves a name lookup still running to itself instead of waiting
      // for it to end.
      curl_easy_setopt(static_cast<CURL*>(raw->easy), CURLOPT_QUICK_EXIT, 1L);
      detach(raw);
    }
    for (auto& [id, entry] : sessions) {
      entry.transfers.clear();
      curl_share_cleanup(entry.share);
    }
    sessions.clear();
  }

  void run() {
    pthread_setname_np(pthread_self(), "kw-http");
    for (;;) {
      std::vector<Command> batch;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        batch.swap(commands);
      }
      for (Command& command : batch) {
        switch (command.kind) {
          case Command::Kind::start:
            begin(std::move(command.transfer));
            break;
          case Command::Kind::cancel:
            cancel(command.transfer.get());
            break;
          case Command::Kind::close:
            close(command.session);
            break;
        }
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        HttpTransferState* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        if (transfer) complete(transfer, message->data.result);
      }
      // One wake per transfer and pass, after everything the pass read: a
      // small answer's head, body and end reach the awaiting task at once.
      for (auto& [raw, transfer] : active) {
        if (!raw->touched) continue;
        raw->touched = false;
        raw->wake();
      }
      const long wait = expireIdle();
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
    abortAll();
  }

  SessionEntry& sessionOf(const HttpTransferState& transfer) {
    SessionEntry& entry = sessions[transfer.session->id];
    if (!entry.share) {
      // Each session keeps its own connections, so a connection one session
      // verified is never used by another with other trusted certificates.
      entry.share = curl_share_init();
      curl_share_setopt(entry.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      curl_share_setopt(entry.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      curl_share_setopt(entry.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return entry;
  }

  void begin(std::shared_ptr<HttpTransferState> transfer) {
    if (transfer->finished) return;
    CURL* easy = curl_easy_init();
    if (!easy) {
      transfer->finish(HttpError(HttpError::Kind::noAnswer, CURLE_OUT_OF_MEMORY, "cannot make a transfer"));
      return;
    }
    HttpTransferState* raw = transfer.get();
    const HttpRequest& request = raw->request;
    raw->easy = easy;
    raw->lastActivity = std::chrono::steady_clock::now();
    SessionEntry& session = sessionOf(*raw);

    curl_easy_setopt(easy, CURLOPT_PRIVATE, raw);
    curl_easy_setopt(easy, CURLOPT_SHARE, session.share);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, request.pin ? "*" : noProxy.c_str());
    if (request.pin && !request.pin->addresses.empty()) {
      std::string entry = request.pin->host + ":" + std::to_string(request.pin->port) + ":";
      for (std::size_t i = 0; i < request.pin->addresses.size(); ++i) {
        entry += (i ? "," : "") + request.pin->addresses[i];
      }
      raw->resolveList = curl_slist_append(nullptr, entry.c_str());
      curl_easy_setopt(easy, CURLOPT_RESOLVE, raw->resolveList);
    }
    // A proxy's answer to CONNECT only opens the tunnel: its head must not
    // reach the header callback, which would take it for the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can decode
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(raw->totalTimeout));
    if (transfer->session->extraCertificates) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, onSSLContext);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, transfer->session->extraCertificates.get());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, raw);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, raw);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, raw);

    const std::string& method = request.effectiveMethod();
    if (method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);  // an answer to HEAD has no body to wait for
    } else if (method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (request.bodyFile) {
      raw->bodyFd = ::open(request.bodyFile->c_str(), O_RDONLY | O_CLOEXEC);
      if (raw->bodyFd < 0) {
        curl_easy_cleanup(easy);
        curl_slist_free_all(static_cast<curl_slist*>(std::exchange(raw->resolveList, nullptr)));
        raw->easy = nullptr;
        transfer->finish(HttpError(HttpError::Kind::noAnswer, CURLE_READ_ERROR, "cannot open the body file"));
        return;
      }
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, onReadBody);
      curl_easy_setopt(easy, CURLOPT_READDATA, raw);
    } else if (request.body || method == "POST") {
      // A POST without fields would make libcurl read its body from stdin.
      const char* fields = request.body ? request.body->data() : "";
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body ? request.body->size() : 0));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, fields);
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    // libcurl would otherwise add fields of its own choosing: a form
    // content type to a body and "Expect: 100-continue" to a large one.
    if ((request.body || method == "POST") && !findHeader(request.headers, "Content-Type")) {
      list = curl_slist_append(list, "Content-Type:");
    }
    if (request.bodyFile) list = curl_slist_append(list, "Transfer-Encoding: chunked");
    list = curl_slist_append(list, "Expect:");
    raw->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    session.transfers.insert(raw);
    active.emplace(raw, std::move(transfer));
    curl_multi_add_handle(multi, easy);
  }

  // Releases libcurl's part of a transfer; the state stays for its awaiter.
  std::shared_ptr<HttpTransferState> release(HttpTransferState* transfer) {
    auto found = active.find(transfer);
    if (found == active.end()) return nullptr;
    std::shared_ptr<HttpTransferState> owned = std::move(found->second);
    active.erase(found);
    auto session = sessions.find(transfer->session->id);
    if (session != sessions.end()) session->second.transfers.erase(transfer);
    detach(transfer);
    return owned;
  }

  void detach(HttpTransferState* transfer) {
    curl_multi_remove_handle(multi, static_cast<CURL*>(transfer->easy));
    curl_easy_cleanup(static_cast<CURL*>(transfer->easy));
    curl_slist_free_all(static_cast<curl_slist*>(transfer->headerList));
    curl_slist_free_all(static_cast<curl_slist*>(transfer->resolveList));
    if (transfer->bodyFd >= 0) ::close(std::exchange(transfer->bodyFd, -1));
    transfer->easy = nullptr;
    transfer->headerList = nullptr;
    transfer->resolveList = nullptr;
  }

  void complete(HttpTransferState* transfer, CURLcode code) {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(static_cast<CURL*>(transfer->easy), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    auto owned = release(transfer);
    if (!owned) return;
    if (code == CURLE_OK && transfer->headSeen) {
      owned->finish(std::nullopt);
      return;
    }
    const std::string detail = curl_easy_strerror(code);
    if (transfer->unreadableHead) {
      owned->finish(HttpError(HttpError::Kind::notHTTP, code, "the answer's status line cannot be read"));
    } else if (transfer->overCap) {
      owned->finish(HttpError(HttpError::Kind::tooLarge, code, "the answer passed its size cap"));
    } else if (transfer->headSeen) {
      owned->finish(HttpError(HttpError::Kind::interrupted, code, detail));
    } else if (pretransfer > 0 && (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY)) {
      // The request went out and what came back did not start like an
      // HTTP answer.
      owned->finish(HttpError(HttpError::Kind::notHTTP, code, detail));
    } else {
      owned->finish(HttpError(HttpError::Kind::noAnswer, code == CURLE_OK ? CURLE_GOT_NOTHING : code, detail));
    }
  }

  void end(HttpTransferState* transfer, int code, const char* detail) {
    const bool afterHead = transfer->headSeen;
    auto owned = release(transfer);
    if (!owned) return;
    owned->finish(HttpError(afterHead ? HttpError::Kind::interrupted : HttpError::Kind::noAnswer, code, detail));
  }

  void cancel(HttpTransferState* transfer) { end(transfer, kAbortedCode, "cancelled"); }

  void close(std::uint64_t sessionId) {
    auto found = sessions.find(sessionId);
    if (found == sessions.end()) return;
    std::vector<HttpTransferState*> transfers(found->second.transfers.begin(), found->second.transfers.end());
    for (HttpTransferState* transfer : transfers) end(transfer, kAbortedCode, "the session was invalidated");
    curl_share_cleanup(found->second.share);
    sessions.erase(found);
  }

  // Ends the transfers that moved no byte for their idle limit; returns how
  // long the loop may wait.
  long expireIdle() {
    long wait = -1;
    curl_multi_timeout(multi, &wait);
    if (wait < 0) wait = 60000;
    const auto now = std::chrono::steady_clock::now();
    std::vector<HttpTransferState*> idle;
    for (const auto& [raw, transfer] : active) {
      const auto deadline = raw->lastActivity + raw->idleTimeout;
      if (deadline <= now) {
        idle.push_back(raw);
      } else {
        wait = std::min(wait, milliseconds(deadline - now));
      }
    }
    for (HttpTransferState* transfer : idle) end(transfer, CURLE_OPERATION_TIMEDOUT, "no data within the idle limit");
    return idle.empty() ? wait : 0;
  }
};

HttpEngine::HttpEngine() : impl_(new Impl) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  impl_->multi = curl_multi_init();
  if (!impl_->multi) throw std::runtime_error("cannot start the HTTP engine");
  impl_->thread = std::thread([impl = impl_] { impl->run(); });
  // Exit handlers run in the reverse order of their registration, so this
  // one, registered after libcurl set up OpenSSL, runs before OpenSSL's.
  std::atexit(stopAtExit);
}

HttpEngine& HttpEngine::shared() {
  // Never destroyed: completions may still be on their way while static
  // objects are destroyed. Only the I/O thread ends, at exit.
  static HttpEngine* engine = new HttpEngine();
  return *engine;
}

void HttpEngine::stopAtExit() { shared().impl_->stop(); }

void HttpEngine::start(std::shared_ptr<HttpTransferState> transfer) {
  impl_->post({Impl::Command::Kind::start, std::move(transfer), 0});
}

void HttpEngine::cancel(std::shared_ptr<HttpTransferState> transfer) {
  if (transfer->finished) return;
  impl_->post({Impl::Command::Kind::cancel, std::move(transfer), 0});
}

void HttpEngine::closeSession(std::uint64_t sessionId) {
  impl_->post({Impl::Command::Kind::close, nullptr, sessionId});
}

}  // namespace kw::detail
