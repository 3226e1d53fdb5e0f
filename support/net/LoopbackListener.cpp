#include "support/net/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kw {

namespace {

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Bytes of a peer that were never read are dropped before the socket is
// closed, at most this many: closing with unread data makes the system
// reset the connection, and a reset may cost the peer the reply it has not
// read yet.
constexpr std::size_t kMaxDiscard = 65536;

}  // namespace

LoopbackConnection::LoopbackConnection(Executor& executor, int fd) : executor_(executor), fd_(fd) {}

LoopbackConnection::~LoopbackConnection() { close(); }

void LoopbackConnection::receive(std::size_t maxBytes, ReceiveCallback done) {
  if (pending_ != Pending::none) throw std::logic_error("a connection takes one operation at a time");
  if (fd_ < 0) return;
  pending_ = Pending::receive;
  maxBytes_ = std::clamp<std::size_t>(maxBytes, 1, kMaxReceive);
  receiveDone_ = std::move(done);
  watch(false);
}

void LoopbackConnection::send(std::string bytes, SendCallback done) {
  if (pending_ != Pending::none) throw std::logic_error("a connection takes one operation at a time");
  if (fd_ < 0) return;
  pending_ = Pending::send;
  outgoing_ = std::move(bytes);
  sentBytes_ = 0;
  sendDone_ = std::move(done);
  // A reply usually fits in the socket's buffer at once; the wait is for
  // a peer that does not read.
  trySend();
}

void LoopbackConnection::close() {
  if (fd_ < 0) return;
  if (watch_ != 0) DescriptorWatcher::shared().remove(std::exchange(watch_, 0));
  ++generation_;
  pending_ = Pending::none;
  receiveDone_ = nullptr;
  sendDone_ = nullptr;
  outgoing_.clear();
  char discard[4096];
  std::size_t dropped = 0;
  while (dropped < kMaxDiscard) {
    const ssize_t got = recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    dropped += static_cast<std::size_t>(got);
  }
  ::close(std::exchange(fd_, -1));
}

void LoopbackConnection::watch(bool forWriting) {
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<LoopbackConnection> weak = weak_from_this();
  Executor* executor = &executor_;
  try {
    watch_ = DescriptorWatcher::shared().watch(fd_, forWriting, [executor, weak, generation] {
      executor->post([weak, generation] {
        if (auto self = weak.lock()) self->onReady(generation);
      });
    });
  } catch (const std::system_error& failure) {
    // The operation ends as a failed one would; its callback is posted,
    // since the caller may be in the middle of starting it.
    const int error = failure.code().value() != 0 ? failure.code().value() : EIO;
    executor_.post([weak, generation, error] {
      auto self = weak.lock();
      if (!self || self->fd_ < 0 || self->generation_ != generation) return;
      const Pending failed = self->pending_;
      if (failed == Pending::receive) self->finishReceive(Received{{}, false, error});
      if (failed == Pending::send) self->finishSend(false);
    });
  }
}

void LoopbackConnection::onReady(std::uint64_t generation) {
  // Closed, or another wait armed since this one fired.
  if (fd_ < 0 || generation != generation_) return;
  watch_ = 0;
  // The callback of a finished receive may start a send: decide first.
  const Pending waiting = pending_;
  if (waiting == Pending::receive) tryReceive();
  if (waiting == Pending::send) trySend();
}

void LoopbackConnection::tryReceive() {
  std::string bytes(maxBytes_, '\0');
  for (;;) {
    const ssize_t got = recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (got > 0) {
      bytes.resize(static_cast<std::size_t>(got));
      finishReceive(Received{std::move(bytes), false, 0});
      return;
    }
    if (got == 0) {
      finishReceive(Received{{}, true, 0});
      return;
    }
    if (errno == EINTR) continue;
    if (wouldBlock(errno)) {
      watch(false);
      return;
    }
    finishReceive(Received{{}, false, errno});
    return;
  }
}

void LoopbackConnection::trySend() {
  while (sentBytes_ < outgoing_.size()) {
    const ssize_t sent =
        ::send(fd_, outgoing_.data() + sentBytes_, outgoing_.size() - sentBytes_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      sentBytes_ += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && wouldBlock(errno)) {
      watch(true);
      return;
    }
    finishSend(false);
    return;
  }
  finishSend(true);
}

void LoopbackConnection::finishReceive(Received received) {
  pending_ = Pending::none;
  auto done = std::move(receiveDone_);
  receiveDone_ = nullptr;
  if (done) done(std::move(received));
}

void LoopbackConnection::finishSend(bool sent) {
  pending_ = Pending::none;
  outgoing_.clear();
  auto done = std::move(sendDone_);
  sendDone_ = nullptr;
  // Posted, never called from inside send(): the caller may still be
  // working with the connection.
  std::weak_ptr<LoopbackConnection> weak = weak_from_this();
  executor_.post([weak, sent, done = std::move(done)] {
    auto self = weak.lock();
    if (!self || self->fd_ < 0) return;
    if (done) done(sent);
  });
}

LoopbackListener::LoopbackListener(Executor& executor, AcceptCallback accepted)
    : executor_(executor), accepted_(std::move(accepted)) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, SOMAXCONN) != 0) {
    const int failure = errno;
    ::close(std::exchange(fd_, -1));
    throw std::system_error(failure, std::generic_category(), "listen");
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0 && bound.sin_family == AF_INET) {
    port_ = ntohs(bound.sin_port);
  }
  watch();
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
  if (fd_ < 0) return;
  if (watch_ != 0) DescriptorWatcher::shared().remove(std::exchange(watch_, 0));
  liveness_.invalidate();
  ::close(std::exchange(fd_, -1));
}

void LoopbackListener::watch() {
  const std::uint64_t generation = ++generation_;
  Executor* executor = &executor_;
  LivenessToken alive = liveness_.token();
  try {
    watch_ = DescriptorWatcher::shared().watch(fd_, false, [this, executor, alive, generation] {
      executor->post([this, alive, generation] {
        if (alive) onReady(generation);
      });
    });
  } catch (const std::system_error&) {
    retryLater();
  }
}

void LoopbackListener::retryLater() {
  const std::uint64_t later = ++generation_;
  LivenessToken alive = liveness_.token();
  executor_.postAfter(std::chrono::milliseconds(100), [this, alive, later] {
    if (alive && fd_ >= 0 && generation_ == later) watch();
  });
}

void LoopbackListener::onReady(std::uint64_t generation) {
  if (fd_ < 0 || generation != generation_) return;
  watch_ = 0;
  for (;;) {
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection >= 0) {
      auto socket = std::make_shared<LoopbackConnection>(executor_, connection);
      if (accepted_) accepted_(std::move(socket));
      if (fd_ < 0) return;  // closed by the callback
      continue;
    }
    const int failure = errno;
    if (failure == EINTR || failure == ECONNABORTED) continue;
    if (wouldBlock(failure)) break;
    // Out of descriptors or memory: the pending connection stays queued and
    // the socket stays readable, so watching again at once would spin.
    retryLater();
    return;
  }
  watch();
}

}  // namespace kw
