#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "features/agenthooks/AgentHookReceiver.h"
#include "support/async/DescriptorWatcher.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"

namespace kw::testing {

// The test's manual executor, counting the work other threads post to it:
// that is the descriptor thread reporting a socket ready, so a test can wait
// until the receiver has taken what a client just sent before sending more.
class WatchedExecutor final : public Executor {
 public:
  explicit WatchedExecutor(ManualExecutor& inner) : inner_(inner), home_(std::this_thread::get_id()) {}

  void post(Work work) override {
    if (std::this_thread::get_id() == home_) {
      inner_.post(std::move(work));
      return;
    }
    // Counted once it has run, on the test's thread, where the count is read.
    inner_.post([this, work = std::move(work)] {
      work();
      ++foreignRuns_;
    });
  }
  TimerId postAt(Clock::TimePoint deadline, Work work) override { return inner_.postAt(deadline, std::move(work)); }
  void cancelTimer(TimerId timer) override { inner_.cancelTimer(timer); }
  const Clock& clock() const override { return inner_.clock(); }

  int foreignRuns() const { return foreignRuns_; }

  // Runs the executor until a socket has reported something after `before`.
  void runUntilReported(int before) {
    ASSERT_TRUE(inner_.runUntil([&] { return foreignRuns_ > before; })) << "no socket became ready";
  }

 private:
  ManualExecutor& inner_;
  std::thread::id home_;
  int foreignRuns_ = 0;
};

// A plain client socket of the test, nonblocking so that the test thread,
// which also runs the receiver's executor, never blocks on it.
class HookClient {
 public:
  explicit HookClient(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    connectError_ = connected_ ? 0 : errno;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int flags = fcntl(fd_, F_GETFL);
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  }
  ~HookClient() { ::close(fd_); }

  int fd() const { return fd_; }
  bool connected() const { return connected_; }
  int connectError() const { return connectError_; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ASSERT_GT(sent, 0) << "the client could not send: " << errno;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  void finishSending() { shutdown(fd_, SHUT_WR); }

  // Reads whatever has come; true once the receiver has closed its side.
  bool poll() {
    char chunk[4096];
    for (;;) {
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) {
        received_.append(chunk, static_cast<std::size_t>(got));
        continue;
      }
      if (got == 0) return ended_ = true;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ended_;
      reset_ = true;
      return ended_ = true;
    }
  }
  bool ended() const { return ended_; }
  bool reset() const { return reset_; }
  const std::string& received() const { return received_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  int connectError_ = 0;
  std::string received_;
  bool ended_ = false;
  bool reset_ = false;
};

// A receiver on a manual executor with an intake that answers at once:
// "accepted" for an event naming its folder, "invalid_workspace" otherwise.
class ReceiverFixture : public ::testing::Test {
 public:
  static inline const std::string kToken = "hook-token-0123456789abcdefghijklmnopqrstuvwxyz";

 protected:
  ReceiverFixture() {
    intake = [this](JSONValue event, std::string token) -> Task<std::string> {
      events.push_back(event);
      tokens.push_back(token);
      co_return event.find("cwd") ? "accepted" : "invalid_workspace";
    };
  }

  ~ReceiverFixture() override {
    receiver.reset();
    manual.runUntilIdle();
  }

  AgentHookReceiver& make() {
    AgentHookReceiver::Hooks hooks;
    hooks.intakeEnabled = [this] { return enabled; };
    hooks.token = [this] { return kToken; };
    hooks.ingest = [this](JSONValue event, std::string token) { return intake(std::move(event), std::move(token)); };
    receiver = std::make_unique<AgentHookReceiver>(main, std::move(hooks));
    return *receiver;
  }

  // Starts the receiver and gives its port.
  std::uint16_t start() {
    if (!receiver) make();
    auto started = spawn(manual, receiver->start());
    manual.runUntilIdle();
    EXPECT_TRUE(started.isDone());
    started.get();
    return port();
  }

  std::uint16_t port() const {
    const auto& url = receiver->receiverURL();
    if (!url) return 0;
    const std::string prefix = "http://127.0.0.1:";
    const std::string suffix = "/agent-hooks/event";
    EXPECT_EQ(url->rfind(prefix, 0), 0u) << *url;
    EXPECT_EQ(url->substr(url->size() - suffix.size()), suffix) << *url;
    return static_cast<std::uint16_t>(std::stoi(url->substr(prefix.size())));
  }

  // A client whose connection the receiver has taken (or refused).
  std::unique_ptr<HookClient> connectClient() {
    const int before = main.foreignRuns();
    auto client = std::make_unique<HookClient>(port());
    EXPECT_TRUE(client->connected());
    main.runUntilReported(before);
    return client;
  }

  // Sends one piece and lets the receiver take it before anything else is sent.
  void deliver(HookClient& client, std::string_view piece) {
    const int before = main.foreignRuns();
    client.send(piece);
    main.runUntilReported(before);
  }

  // Runs until the receiver has closed the client's connection, and gives
  // what came before the end.
  const std::string& answer(HookClient& client) {
    EXPECT_TRUE(awaitEnd(client)) << "the receiver kept the connection open";
    return client.received();
  }

  // The system may hand what the receiver sent on to the client a little
  // after the receiver's work is done: the client's socket is watched too,
  // so that its readiness wakes the executor's wait as the receiver's does.
  bool awaitEnd(HookClient& client) {
    while (!client.poll()) {
      std::atomic<bool> readable{false};
      const auto watch = DescriptorWatcher::shared().watch(client.fd(), false, [&] {
        readable = true;
        manual.post([] {});
      });
      const bool woke = manual.runUntil([&] { return readable.load(); });
      DescriptorWatcher::shared().remove(watch);
      if (!woke) return false;
    }
    return true;
  }

  ManualExecutor manual;
  WatchedExecutor main{manual};
  bool enabled = true;
  std::function<Task<std::string>(JSONValue, std::string)> intake;
  std::vector<JSONValue> events;
  std::vector<std::string> tokens;
  std::unique_ptr<AgentHookReceiver> receiver;
};

}  // namespace kw::testing
