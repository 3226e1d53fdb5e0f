#include "tests/support/http/ConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace kw::testing {

namespace {

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The request head, read a byte at a time so that nothing of what follows
// it is taken from the tunnel; empty when the client went away first.
std::string readHead(int fd) {
  std::string head;
  while (head.size() < 8192) {
    char c;
    ssize_t got = ::recv(fd, &c, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    head += c;
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
  }
  return {};
}

int connectToLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Moves what one side has to the other; false once the tunnel is over.
bool pass(int from, int to) {
  char buffer[16384];
  ssize_t got;
  do {
    got = ::recv(from, buffer, sizeof buffer, 0);
  } while (got < 0 && errno == EINTR);
  return got > 0 && sendAll(to, std::string_view(buffer, static_cast<std::size_t>(got)));
}

}  // namespace

ConnectProxy::ConnectProxy(Mode mode) : mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("connect proxy: cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ::shutdown(listener_, SHUT_RDWR);  // ends the accept in progress
  acceptor_.join();
  ::close(listener_);
  cutTunnels();
  // No new tunnel starts once the acceptor has ended.
  for (std::thread& tunnel : tunnels_) tunnel.join();
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::cutTunnels() {
  std::lock_guard lock(mutex_);
  for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

void ConnectProxy::acceptLoop() {
  for (;;) {
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0 && errno == EINTR) continue;
    std::lock_guard lock(mutex_);
    if (client < 0 || stopping_) {
      if (client >= 0) ::close(client);
      return;
    }
    open_.insert(client);
    tunnels_.emplace_back([this, client] { serve(client); });
  }
}

void ConnectProxy::serve(int client) {
  int server = -1;
  auto end = [&] {
    std::lock_guard lock(mutex_);
    for (int fd : {client, server}) {
      if (fd < 0) continue;
      open_.erase(fd);
      ::close(fd);
    }
  };

  const std::string head = readHead(client);
  const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
  // "CONNECT host:port HTTP/1.1"
  const std::size_t targetStart = line.find(' ') + 1;
  const std::size_t targetEnd = line.find(' ', targetStart);
  if (head.empty() || line.substr(0, targetStart) != "CONNECT " || targetEnd == std::string_view::npos) {
    sendAll(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return end();
  }
  const std::string target(line.substr(targetStart, targetEnd - targetStart));
  {
    std::lock_guard lock(mutex_);
    targets_.push_back(target);
  }
  const Mode mode = mode_;
  if (mode == Mode::refuse) {
    sendAll(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return end();
  }
  if (mode == Mode::closeAfterConnect) {
    sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
    return end();
  }
  const int port = std::atoi(target.substr(target.rfind(':') + 1).c_str());
  server = connectToLoopback(port);
  if (server < 0) {
    sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return end();
  }
  {
    std::lock_guard lock(mutex_);
    open_.insert(server);
    // A proxy that stopped while this tunnel was being opened ends it.
    if (stopping_) ::shutdown(server, SHUT_RDWR);
  }
  if (!sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) return end();
  pollfd sides[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  for (;;) {
    if (::poll(sides, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (sides[0].revents && !pass(client, server)) break;
    if (sides[1].revents && !pass(server, client)) break;
  }
  end();
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace kw::testing
