#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "platform/PageReader.h"

namespace kw::platform {

// The forward proxy every connection of the browser pages goes through: a
// listener on 127.0.0.1 that takes plain HTTP requests in absolute form
// and CONNECT tunnels (HTTPS, WebSockets), judges each target host and
// port with the page reader's Vet, and connects only to the addresses the
// judgement gives, looking nothing up again. A refused plain request is
// closed without an answer and a refused tunnel answered 403, so the
// browser reports the load as failed instead of showing a page of ours.
// Connections are taken only while a read is live (between acquire and
// release); others are closed at once. Each connection has a thread of its
// own, ended with the proxy.
class LoopbackPageProxy {
 public:
  explicit LoopbackPageProxy(PageReader::Vet vet);
  ~LoopbackPageProxy();
  LoopbackPageProxy(const LoopbackPageProxy&) = delete;
  LoopbackPageProxy& operator=(const LoopbackPageProxy&) = delete;

  // The listening port, on 127.0.0.1.
  int port() const noexcept { return port_; }
  void acquire() { ++live_; }
  void release() { --live_; }

 private:
  struct Connection {
    int client = -1;
    std::atomic<int> upstream{-1};
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void acceptLoop();
  void serve(Connection& connection);
  void reap(bool all);

  PageReader::Vet vet_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> live_{0};
  std::atomic<bool> stopping_{false};
  std::mutex lock_;  // guards connections_
  std::list<Connection> connections_;
  std::thread acceptor_;
};

}  // namespace kw::platform
