#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/async/DescriptorWatcher.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"

namespace kw {

// One accepted TCP connection of a LoopbackListener. Its socket is
// nonblocking and close-on-exec; readiness is watched by the program's one
// descriptor thread, and every completion is posted to the executor the
// connection was made for, so its owner needs no lock. Every method belongs
// to that executor's thread.
//
// One operation at a time: a receive or a send is outstanding until its
// callback has run. No callback runs after close(), nor after the last
// owner has let go of the connection.
class LoopbackConnection : public std::enable_shared_from_this<LoopbackConnection> {
 public:
  // The most one receive asks for.
  static constexpr std::size_t kMaxReceive = 20480;

  struct Received {
    std::string bytes;      // 1 to the asked number of bytes; empty at the end or on an error
    bool peerDone = false;  // the peer has closed its sending side
    int error = 0;          // errno of a failed receive, else 0
  };
  using ReceiveCallback = std::function<void(Received)>;
  using SendCallback = std::function<void(bool sent)>;

  // Takes over `fd`, a connected nonblocking socket.
  LoopbackConnection(Executor& executor, int fd);
  ~LoopbackConnection();

  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  // Waits for between 1 and `maxBytes` bytes (at most kMaxReceive), the end
  // of the peer's stream or an error, and calls `done` with it.
  void receive(std::size_t maxBytes, ReceiveCallback done);

  // Sends all of `bytes` without raising SIGPIPE, then calls `done` with
  // whether every byte went out. A peer that has gone gives false.
  void send(std::string bytes, SendCallback done);

  // Closes the socket now, without waiting for the peer or for data in
  // flight; an outstanding operation is dropped without its callback.
  // Bytes the peer sent that were never read are discarded first, so the
  // peer sees an orderly end rather than a reset when that is possible.
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  enum class Pending { none, receive, send };

  void watch(bool forWriting);
  void onReady(std::uint64_t generation);
  void tryReceive();
  void trySend();
  void finishReceive(Received received);
  void finishSend(bool sent);

  Executor& executor_;
  int fd_;
  Pending pending_ = Pending::none;
  DescriptorWatcher::Id watch_ = 0;
  // Counts the waits armed, so that a readiness posted for a wait that
  // has since been replaced is recognised and ignored.
  std::uint64_t generation_ = 0;
  std::size_t maxBytes_ = 0;
  ReceiveCallback receiveDone_;
  std::string outgoing_;
  std::size_t sentBytes_ = 0;
  SendCallback sendDone_;
};

// A TCP listener on 127.0.0.1 at a port the system picks. Its socket is
// nonblocking and close-on-exec; each connection it accepts is handed to
// `accepted` on the executor's thread, which every method also belongs to.
class LoopbackListener {
 public:
  using AcceptCallback = std::function<void(std::shared_ptr<LoopbackConnection>)>;

  // Creates, binds and starts the listener. Throws std::system_error when
  // the socket cannot be made, bound or put to listening.
  LoopbackListener(Executor& executor, AcceptCallback accepted);
  ~LoopbackListener();

  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // The port in host order, or 0 when the system did not report it.
  std::uint16_t port() const { return port_; }

  // Stops listening at once; connections not yet accepted are refused by
  // the system, and `accepted` is never called again.
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  void watch();
  // Watches again after a short pause, for failures that would recur at once.
  void retryLater();
  void onReady(std::uint64_t generation);

  Executor& executor_;
  AcceptCallback accepted_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  DescriptorWatcher::Id watch_ = 0;
  std::uint64_t generation_ = 0;
  // Ends the readiness work already posted when the listener goes.
  Liveness liveness_;
};

}  // namespace kw
