#include "services/NativeSingleInstance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/LoopbackSocket.h"
#include "services/PosixError.h"
#include "services/UptimeClock.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

constexpr const char* kLockFileName = "native.lock";
constexpr std::size_t kTokenLength = 72;
constexpr std::size_t kMaxEndpointBytes = 1024;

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

void serveConnection(int listening, const std::string& token, const NativeSingleInstance::RequestHandler& handler,
                     const NativeSingleInstance::MainPoster& postToMain) {
  const UniqueFd connection(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection) return;
  const int accepted = connection.get();
  if (setSocketTimeouts(accepted) != 0) return;
  std::string line;
  try {
    line = readLine(accepted);
  } catch (const PosixError&) {
    return;
  }
  const auto message = NativeSingleInstance::decodeMessage(line);
  if (!message || !sameToken(message->token, token)) return;
  // A quiet launch needs nothing from the running instance but the answer.
  if (message->request != NativeSingleInstance::Request::quiet && handler) {
    const auto request = message->request;
    if (postToMain) {
      postToMain([handler, request] { handler(request); });
    } else {
      handler(request);
    }
  }
  sendAll(accepted, "ok\n");
}

// The serving thread: one connection at a time until `wake` is signalled.
// It owns both descriptors and closes them when it ends, and it touches
// nothing of the instance object, which may be gone by then.
void serve(UniqueFd listening, UniqueFd wake, std::string token, NativeSingleInstance::RequestHandler handler,
           NativeSingleInstance::MainPoster postToMain) {
  for (;;) {
    pollfd items[2] = {{listening.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    const int ready = poll(items, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || items[1].revents != 0 || (items[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    if (items[0].revents & POLLIN) serveConnection(listening.get(), token, handler, postToMain);
  }
}

}  // namespace

NativeSingleInstance::NativeSingleInstance(std::filesystem::path profile, MainPoster postToMain)
    : profile_(std::move(profile)), postToMain_(std::move(postToMain)) {}

NativeSingleInstance::~NativeSingleInstance() { stop(); }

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

bool NativeSingleInstance::forwardIfOwned(Request request) { return forwardIfOwned(request, systemUptimeClock()); }

bool NativeSingleInstance::forwardIfOwned(Request request, UptimeClock& clock) {
  int error = 0;
  UniqueFd file = openLockFile(profile_, O_RDONLY, error);
  if (!file) {
    if (error == ENOENT) return false;
    throw PosixError(EACCES);
  }
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds it: the profile is free.
    flock(file.get(), LOCK_UN);
    return false;
  }
  if (errno != EWOULDBLOCK) throw PosixError(EIO);
  forward(request, 2.0, clock);
  return true;
}

void NativeSingleInstance::forward(Request request, double timeout) { forward(request, timeout, systemUptimeClock()); }

void NativeSingleInstance::forward(Request request, double timeout, UptimeClock& clock) {
  const double start = clock.uptime();
  while (start + timeout > clock.uptime()) {
    if (tryForwardOnce(request)) return;
    clock.sleep(0.010);
  }
  throw PosixError(ETIMEDOUT);
}

// One attempt: true when the owner answered "ok"; false when its endpoint is
// not (yet) usable, so that a launch racing the owner's start waits for it.
bool NativeSingleInstance::tryForwardOnce(Request request) {
  std::string content(kMaxEndpointBytes, '\0');
  {
    int error = 0;
    UniqueFd file = openLockFile(profile_, O_RDONLY, error);
    if (!file) throw PosixError(error == EACCES ? EACCES : ENOENT);
    const ssize_t got = pread(file.get(), content.data(), content.size(), 0);
    content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  if (content.empty()) return false;
  const auto endpoint = decodeEndpoint(content);
  if (!endpoint || endpoint->port == 0 || endpoint->token.size() != kTokenLength) return false;

  const UniqueFd connection(makeLoopbackSocket());
  if (!connection) throw PosixError(EIO);
  const int fd = connection.get();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint->port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  if (!sendAll(fd, encode(Message{endpoint->token, request}) + "\n")) throw PosixError(EIO);
  if (readLine(fd) != "ok") throw PosixError(EIO);
  return true;
}

bool NativeSingleInstance::acquire(RequestHandler onRequest) {
  int error = 0;
  UniqueFd file = openLockFile(profile_, O_RDWR | O_CREAT, error);
  if (!file) throw PosixError(EACCES);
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
  // Non-blocking, so that a connection that went away between the poll and
  // the accept cannot hold up the serving thread.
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

  UniqueFd wake(eventfd(0, EFD_CLOEXEC));
  if (!wake) throw fail(EIO);
  endpoint_ = endpoint;
  onRequest_ = std::move(onRequest);
  wake_ = wake.get();
  try {
    listener_ = std::thread(serve, std::move(listening), std::move(wake), endpoint.token, onRequest_, postToMain_);
  } catch (const std::system_error&) {
    // The thread never started: the descriptors close with their owners here.
    wake_ = -1;
    throw fail(EIO);
  }
  return true;
}

void NativeSingleInstance::stop() {
  if (listener_.joinable()) {
    const std::uint64_t one = 1;
    ssize_t ignored = write(wake_, &one, sizeof one);
    (void)ignored;
    // The handler may stop the instance from the serving thread itself
    // (when no main poster is given); that thread then ends on its own.
    if (listener_.get_id() == std::this_thread::get_id()) {
      listener_.detach();
    } else {
      listener_.join();
    }
  }
  wake_ = -1;  // closed by the serving thread
  endpoint_.reset();
  if (lockFD_) {
    (void)ftruncate(lockFD_.get(), 0);
    flock(lockFD_.get(), LOCK_UN);
    lockFD_.reset();
  }
}

}  // namespace kw
