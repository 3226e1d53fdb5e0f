#include "services/NativeSingleInstance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/LoopbackSocket.h"
#include "services/PosixError.h"
#include "support/async/BlockOn.h"
#include "support/async/Cancellation.h"
#include "support/async/OnWorker.h"
#include "support/async/Readiness.h"
#include "support/async/Sleep.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

constexpr const char* kLockFileName = "native.lock";
constexpr std::size_t kTokenLength = 72;
constexpr std::size_t kMaxEndpointBytes = 1024;
// The whole of one request line, however its bytes trickle in.
constexpr auto kLineDeadline = std::chrono::seconds(1);
// A second launch retries this often while the owner's endpoint is not
// ready, and gives up after the timeout.
constexpr auto kRetryInterval = std::chrono::milliseconds(10);
constexpr auto kForwardTimeout = std::chrono::seconds(2);

// Opens the lock file without following a link and accepts it only when it
// is a regular file of this user with one link and no group or other access.
// On failure gives an invalid descriptor and sets `error`: EACCES for a
// refused file, else the open's errno.
UniqueFd openLockFile(const std::filesystem::path& profile, int flags, int& error) {
  std::error_code opened;
  UniqueFd file = openCheckedFile(AT_FDCWD, (profile / kLockFileName).c_str(), flags, 0600, opened);
  if (!file) {
    const int code = opened.value();
    // A symbolic link, a second hard link or not a regular file.
    error = (code == ELOOP || code == EMLINK || code == EINVAL) ? EACCES : code;
    return file;
  }
  struct stat info;
  if (fstat(file.get(), &info) != 0 || info.st_uid != geteuid() || info.st_nlink != 1 || !S_ISREG(info.st_mode) ||
      (info.st_mode & 077) != 0) {
    error = EACCES;
    return UniqueFd();
  }
  error = 0;
  return file;
}

// Compares the whole token whatever its content, so that the time taken
// tells a prober nothing about how much of a guess was right.
bool sameToken(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// What the serving task needs of the instance, copied so that it never
// touches the instance object, which may be gone while the task ends.
struct Listener {
  std::string token;
  NativeSingleInstance::RequestHandler handler;
  Executor* main;
};

// Serves one accepted connection within `deadline`: reads the request line,
// hands a show or quit to the handler and answers "ok". Anything wrong only
// closes this connection.
Task<void> serveConnection(UniqueFd connection, const Listener& listener, Clock::TimePoint deadline) {
  const int fd = connection.get();
  if (setSocketTimeouts(fd) != 0) co_return;
  std::string line;
  try {
    auto reading = readLineBefore(fd, deadline);
    line = co_await reading;
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception&) {
    co_return;  // too long, cut, too slow, or the socket could not be watched
  }
  const auto message = NativeSingleInstance::decodeMessage(line);
  if (!message || !sameToken(message->token, listener.token)) co_return;
  // A stopped instance acts on nothing more.
  co_await checkCancellation();
  // A quiet launch needs nothing from the running instance but the answer.
  if (message->request != NativeSingleInstance::Request::quiet && listener.handler) {
    if (listener.main != nullptr) {
      listener.main->post([handler = listener.handler, request = message->request] { handler(request); });
    } else {
      listener.handler(message->request);
    }
  }
  auto answering = sendAllBefore(fd, "ok\n", deadline);
  co_await answering;
}

// The serving task: one connection at a time until it is cancelled. It owns
// the listening socket, which closes when the task ends.
Task<void> serveConnections(UniqueFd listening, Listener listener) {
  Executor& serving = co_await currentExecutor();
  for (;;) {
    co_await readable(listening.get());
    UniqueFd connection(accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    // A peer that went away before the accept: nothing more for this one.
    if (!connection) continue;
    auto served = serveConnection(std::move(connection), listener, serving.now() + kLineDeadline);
    co_await served;
  }
}

// Tells whether another process holds the lock on the profile's lock file:
// false when there is no lock file or nobody holds it.
bool lockHeldElsewhere(const std::filesystem::path& profile) {
  int error = 0;
  UniqueFd file = openLockFile(profile, O_RDONLY, error);
  if (!file) {
    if (error == ENOENT) return false;
    throw NativeLockFileError(profile / kLockFileName);
  }
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds it: the profile is free.
    flock(file.get(), LOCK_UN);
    return false;
  }
  if (errno != EWOULDBLOCK) throw PosixError(EIO);
  return true;
}

// One attempt: true when the owner answered "ok"; false when its endpoint is
// not (yet) usable, so that a launch racing the owner's start waits for it.
// Blocks on the lock file and on the socket (one-second timeouts).
bool tryForwardOnce(const std::filesystem::path& profile, NativeSingleInstance::Request request) {
  std::string content(kMaxEndpointBytes, '\0');
  {
    int error = 0;
    UniqueFd file = openLockFile(profile, O_RDONLY, error);
    if (!file) {
      if (error == EACCES) throw NativeLockFileError(profile / kLockFileName);
      throw PosixError(ENOENT);
    }
    const ssize_t got = pread(file.get(), content.data(), content.size(), 0);
    content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  if (content.empty()) return false;
  const auto endpoint = NativeSingleInstance::decodeEndpoint(content);
  if (!endpoint || endpoint->port == 0 || endpoint->token.size() != kTokenLength) return false;

  const UniqueFd connection(makeLoopbackSocket());
  if (!connection) throw PosixError(EIO);
  const int fd = connection.get();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint->port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  if (!sendAll(fd, NativeSingleInstance::encode(NativeSingleInstance::Message{endpoint->token, request}) + "\n")) {
    throw PosixError(EIO);
  }
  if (readLine(fd) != "ok") throw PosixError(EIO);
  return true;
}

Task<void> forwardTask(std::filesystem::path profile, NativeSingleInstance::Request request, Clock::Duration timeout) {
  Executor& executor = co_await currentExecutor();
  const Clock::TimePoint start = executor.now();
  while (start + timeout > executor.now()) {
    auto attempt = onWorker([profile, request] { return tryForwardOnce(profile, request); });
    const bool answered = co_await attempt;
    if (answered) co_return;
    co_await sleep(kRetryInterval);
  }
  throw PosixError(ETIMEDOUT);
}

Task<bool> forwardIfOwnedTask(std::filesystem::path profile, NativeSingleInstance::Request request) {
  auto lockTest = onWorker([profile] { return lockHeldElsewhere(profile); });
  const bool held = co_await lockTest;
  if (!held) co_return false;
  auto forwarding = forwardTask(profile, request, kForwardTimeout);
  co_await forwarding;
  co_return true;
}

}  // namespace

NativeLockFileError::NativeLockFileError(const std::filesystem::path& file)
    : PosixError(EACCES),
      message_(file.string() +
               " cannot be used as the profile's lock file (it must be a regular file of this user, with one name"
               " and no access for group or others): remove it and start again") {}

NativeSingleInstance::NativeSingleInstance(std::filesystem::path profile, Executor* main, Executor* serving)
    : profile_(std::move(profile)), main_(main), serving_(serving) {}

NativeSingleInstance::~NativeSingleInstance() {
  stop();
  // The queue, destroyed after this, first runs what is posted to it: the
  // cancelled listener ends there and closes its socket.
}

const char* NativeSingleInstance::name(Request request) noexcept {
  switch (request) {
    case Request::show:
      return "show";
    case Request::quiet:
      return "quiet";
    case Request::quit:
      return "quit";
  }
  return "show";
}

std::string NativeSingleInstance::encode(const Endpoint& endpoint) {
  JSONStreamWriter writer;
  writer.beginObject().key("port").integer(endpoint.port).key("token").string(endpoint.token).endObject();
  return std::move(writer).str();
}

std::string NativeSingleInstance::encode(const Message& message) {
  JSONStreamWriter writer;
  writer.beginObject().key("token").string(message.token).key("request").string(name(message.request)).endObject();
  return std::move(writer).str();
}

std::optional<NativeSingleInstance::Endpoint> NativeSingleInstance::decodeEndpoint(std::string_view json) {
  const auto value = tryParseJSON(json);
  if (!value || !value->isObject()) return std::nullopt;
  const JSONValue* port = value->find("port");
  const JSONValue* token = value->find("token");
  if (port == nullptr || token == nullptr || !token->isString()) return std::nullopt;
  const auto number = port->number() ? exactInt64(*port->number()) : std::nullopt;
  if (!number || *number < 0 || *number > 65535) return std::nullopt;
  return Endpoint{static_cast<std::uint16_t>(*number), *token->string()};
}

std::optional<NativeSingleInstance::Message> NativeSingleInstance::decodeMessage(std::string_view json) {
  const auto value = tryParseJSON(json);
  if (!value || !value->isObject()) return std::nullopt;
  const JSONValue* token = value->find("token");
  const JSONValue* request = value->find("request");
  if (token == nullptr || !token->isString() || request == nullptr || !request->isString()) return std::nullopt;
  const std::string& word = *request->string();
  Message message{*token->string(), Request::show};
  if (word == "show") {
    message.request = Request::show;
  } else if (word == "quiet") {
    message.request = Request::quiet;
  } else if (word == "quit") {
    message.request = Request::quit;
  } else {
    return std::nullopt;
  }
  return message;
}

bool NativeSingleInstance::forwardIfOwned(Request request) const { return blockOn(forwardIfOwnedAsync(request)); }

void NativeSingleInstance::forward(Request request, double timeout) const { blockOn(forwardAsync(request, timeout)); }

Task<bool> NativeSingleInstance::forwardIfOwnedAsync(Request request) const {
  return forwardIfOwnedTask(profile_, request);
}

Task<void> NativeSingleInstance::forwardAsync(Request request, double timeout) const {
  return forwardTask(profile_, request, durationFromSeconds(timeout));
}

bool NativeSingleInstance::acquire(RequestHandler onRequest) {
  KW_CHECK_SEQUENCE(sequence_);
  int error = 0;
  UniqueFd file = openLockFile(profile_, O_RDWR | O_CREAT, error);
  if (!file) throw NativeLockFileError(profile_ / kLockFileName);
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
  lockFD_ = std::move(file);

  // From here on every failure empties and releases the lock first.
  auto fail = [this](int code) {
    stop();
    return PosixError(code);
  };

  UniqueFd listening(makeLoopbackSocket());
  if (!listening) throw fail(EIO);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Non-blocking: the serving task waits for connections on the executor,
  // and one that went away before the accept must not block it.
  const int flags = fcntl(listening.get(), F_GETFL);
  if (flags < 0 || fcntl(listening.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
      bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening.get(), 8) != 0 ||
      getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw fail(EIO);
  }

  Endpoint endpoint{ntohs(address.sin_port), {}};
  std::string encoded;
  try {
    endpoint.token = makeUUID() + makeUUID();
    encoded = encode(endpoint);
  } catch (const std::exception&) {
    throw fail(EIO);
  }
  if (ftruncate(lockFD_.get(), 0) != 0 ||
      pwrite(lockFD_.get(), encoded.data(), encoded.size(), 0) != static_cast<ssize_t>(encoded.size()) ||
      fsync(lockFD_.get()) != 0) {
    throw fail(EIO);
  }

  Executor* serving = serving_;
  try {
    if (serving == nullptr) {
      if (!queue_) queue_ = std::make_unique<SerialQueue>("vantrel.native.instance");
      serving = queue_.get();
    }
    listener_ =
        spawn(*serving, serveConnections(std::move(listening), Listener{endpoint.token, std::move(onRequest), main_}));
  } catch (const std::system_error&) {
    // No thread for the queue: the socket closes with its owner here.
    throw fail(EIO);
  }
  endpoint_ = endpoint;
  return true;
}

void NativeSingleInstance::stop() {
  KW_CHECK_SEQUENCE(sequence_);
  if (listener_) {
    // Ends the wait the listener is in, whatever the peer does: the task then
    // ends on its executor and closes its sockets.
    listener_.cancel();
    listener_ = TaskHandle<void>();
  }
  endpoint_.reset();
  if (lockFD_) {
    (void)ftruncate(lockFD_.get(), 0);
    flock(lockFD_.get(), LOCK_UN);
    lockFD_.reset();
  }
}

}  // namespace kw
