#include "platform/linux/webengine/LoopbackPageProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kw::platform {

namespace {

constexpr std::size_t kMostHeadBytes = 64 * 1024;
// A connection with no byte either way for this long is ended; the
// browser's own limits are shorter.
constexpr int kIdleMs = 30000;
constexpr int kConnectMs = 10000;

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// The request's head, up to its blank line, and what came after it.
bool readHead(int fd, std::string& head, std::string& rest) {
  std::string data;
  char buffer[4096];
  for (;;) {
    const std::size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = data.substr(0, end + 4);
      rest = data.substr(end + 4);
      return true;
    }
    if (data.size() > kMostHeadBytes) return false;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kIdleMs) <= 0) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

struct Target {
  std::string host;  // IPv6 without brackets
  int port = 0;
};

// "host", "host:port", "[v6]" or "[v6]:port".
std::optional<Target> authority(std::string_view text, int defaultPort) {
  Target target;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    target.host = std::string(text.substr(1, close - 1));
    const std::string_view after = text.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    const std::size_t colon = text.rfind(':');
    target.host = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
  }
  target.port = defaultPort;
  if (!port.empty() || text.ends_with(':')) {
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), target.port);
    if (error != std::errc() || end != port.data() + port.size()) return std::nullopt;
  }
  if (target.host.empty() || target.port <= 0 || target.port > 65535) return std::nullopt;
  return target;
}

// A connection to the first of `addresses` that answers; -1 when none does.
int connectTo(const std::vector<IPAddress>& addresses, int port) {
  for (const IPAddress& address : addresses) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.family == IPAddress::Family::v4) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<std::uint16_t>(port));
      std::memcpy(&v4->sin_addr, address.bytes.data(), 4);
      length = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<std::uint16_t>(port));
      std::memcpy(&v6->sin6_addr, address.bytes.data(), 16);
      length = sizeof *v6;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        pollfd ready{fd, POLLOUT, 0};
        socklen_t size = sizeof error;
        error = ::poll(&ready, 1, kConnectMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0
                    ? error
                    : ETIMEDOUT;
      }
    }
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

// Copies bytes both ways until either side ends or both stay silent.
void relay(int a, int b) {
  char buffer[16384];
  for (;;) {
    pollfd ready[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const int count = ::poll(ready, 2, kIdleMs);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    for (int side = 0; side < 2; ++side) {
      if (ready[side].revents == 0) continue;
      const int from = side == 0 ? a : b;
      const int to = side == 0 ? b : a;
      const ssize_t got = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0 || !sendAll(to, buffer, static_cast<std::size_t>(got))) return;
    }
  }
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

LoopbackPageProxy::LoopbackPageProxy(PageReader::Vet vet) : vet_(std::move(vet)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    const int error = errno;
    if (listener_ >= 0) ::close(listener_);
    throw std::system_error(error, std::generic_category(), "page proxy");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "kw-page-proxy");
    acceptLoop();
  });
}

LoopbackPageProxy::~LoopbackPageProxy() {
  stopping_ = true;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
  acceptor_.join();
  {
    const std::lock_guard lock(lock_);
    for (Connection& connection : connections_) {
      ::shutdown(connection.client, SHUT_RDWR);
      const int upstream = connection.upstream.load();
      if (upstream >= 0) ::shutdown(upstream, SHUT_RDWR);
    }
  }
  reap(true);
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void LoopbackPageProxy::reap(bool all) {
  std::list<Connection> ended;
  {
    const std::lock_guard lock(lock_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      const auto next = std::next(it);
      if (all || it->done) ended.splice(ended.end(), connections_, it);
      it = next;
    }
  }
  for (Connection& connection : ended) {
    connection.thread.join();
    ::close(connection.client);
    if (connection.upstream >= 0) ::close(connection.upstream);
  }
}

void LoopbackPageProxy::acceptLoop() {
  while (!stopping_) {
    pollfd ready[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(ready, 2, 1000) < 0 && errno != EINTR) return;
    reap(false);
    if (stopping_) return;
    if (!(ready[0].revents & POLLIN)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (live_ <= 0) {
      // No read is under way: nobody of ours is asking.
      ::close(client);
      continue;
    }
    const std::lock_guard lock(lock_);
    Connection& connection = connections_.emplace_back();
    connection.client = client;
    connection.thread = std::thread([this, &connection] {
      serve(connection);
      connection.done = true;
    });
  }
}

void LoopbackPageProxy::serve(Connection& connection) {
  const int client = connection.client;
  std::string head, rest;
  if (!readHead(client, head, rest)) return;
  const std::size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const std::size_t firstSpace = line.find(' ');
  const std::size_t secondSpace = line.find(' ', firstSpace + 1);
  if (firstSpace == std::string::npos || secondSpace == std::string::npos) return;
  const std::string method = line.substr(0, firstSpace);
  const std::string target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  const std::string version = line.substr(secondSpace + 1);

  const bool tunnel = method == "CONNECT";
  std::optional<Target> where;
  std::string path;
  if (tunnel) {
    where = authority(target, 443);
  } else if (startsWithNoCase(target, "http://")) {
    const std::string afterScheme = target.substr(7);
    const std::size_t end = afterScheme.find_first_of("/?#");
    where = authority(std::string_view(afterScheme).substr(0, end), 80);
    path = end == std::string::npos ? "/" : afterScheme.substr(end);
    if (!path.empty() && path.front() != '/') path.insert(path.begin(), '/');
    if (const std::size_t fragment = path.find('#'); fragment != std::string::npos) path.resize(fragment);
  }
  const auto refuse = [&] {
    static constexpr char forbidden[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (tunnel) sendAll(client, forbidden, sizeof forbidden - 1);
  };
  if (!where || !vet_) return refuse();
  DeviceReadAddressPolicy::Decision decision;
  try {
    decision = vet_(where->host, where->port);
  } catch (...) {
    return refuse();
  }
  if (!decision.allowed() || stopping_) return refuse();
  const int upstream = connectTo(decision.addresses, where->port);
  if (upstream < 0) {
    static constexpr char unreachable[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (tunnel) sendAll(client, unreachable, sizeof unreachable - 1);
    return;
  }
  connection.upstream = upstream;
  if (stopping_) return;

  if (tunnel) {
    static constexpr char established[] = "HTTP/1.1 200 Connection Established\r\n\r\n";
    if (!sendAll(client, established, sizeof established - 1)) return;
  } else {
    // One request per connection: the browser may send the next one to
    // another host on a kept connection, which must be judged afresh.
    std::string forwarded = method + " " + path + " " + version + "\r\n";
    std::size_t at = lineEnd + 2;
    while (at < head.size() - 2) {
      const std::size_t end = head.find("\r\n", at);
      const std::string field = head.substr(at, end - at);
      at = end + 2;
      if (startsWithNoCase(field, "proxy-") || startsWithNoCase(field, "connection:") ||
          startsWithNoCase(field, "keep-alive:")) {
        continue;
      }
      forwarded += field + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n";
    if (!sendAll(upstream, forwarded.data(), forwarded.size())) return;
  }
  if (!rest.empty() && !sendAll(upstream, rest.data(), rest.size())) return;
  relay(client, upstream);
}

}  // namespace kw::platform
