#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

class LoopbackConnection;
class LoopbackListener;

// The loopback HTTP receiver of the coding agents' hook events: the hook
// script posts one JSON event per connection to receiverURL() with the hook
// token as its bearer token, and gets back a status and the intake's result
// word (the grammar and the replies are AgentHookRequestParser's).
//
// At most 16 connections are open at a time (more are closed at once), each
// for at most 5 seconds of the executor's clock from its acceptance; one that
// has no reply by then is closed without one. Everything runs on `main`;
// every method belongs to its thread. Nothing of a request is logged.
class AgentHookReceiver {
 public:
  using Ingest = std::function<Task<std::string>(JSONValue event, std::string token)>;

  struct Hooks {
    // Whether intake is switched on (the settings' "enabled" is true).
    std::function<bool()> intakeEnabled;
    // The hook token as it is now.
    std::function<std::string()> token;
    // Takes one authenticated event with the token it was sent with, and
    // gives the result word for the hook; an exception answers 503. Each
    // event's task holds its own copy of this function, so intake that is
    // still running when the receiver stops or goes away runs to its end.
    Ingest ingest;
  };

  static constexpr std::size_t kMaxConnections = 16;
  static constexpr Clock::Duration kConnectionLife = std::chrono::seconds(5);

  AgentHookReceiver(Executor& main, Hooks hooks);
  // Stops.
  ~AgentHookReceiver();

  AgentHookReceiver(const AgentHookReceiver&) = delete;
  AgentHookReceiver& operator=(const AgentHookReceiver&) = delete;

  // Listens on 127.0.0.1 at a port the system picks (a new one at each
  // start) and publishes receiverURL(). Returns at once when it listens
  // already. Throws the socket's std::system_error, or NativeError
  // "hook_receiver_unavailable" when the port cannot be read. The socket
  // listens before this returns, so there is no moment in which a stop()
  // could cancel a start that has not settled.
  Task<void> start();

  // Closes the listener and every connection at once, without replies and
  // without waiting for any peer, and forgets the URL. Intake already
  // running for an event finishes; its reply goes nowhere.
  void stop();

  // True before the first start() and after stop().
  bool stopped() const { return stopped_; }

  // "http://127.0.0.1:<port>/agent-hooks/event" while listening.
  const std::optional<std::string>& receiverURL() const { return receiverURL_; }

 private:
  struct Connection {
    std::shared_ptr<LoopbackConnection> socket;
    std::string buffer;
    TaskHandle<void> life;
  };

  void accept(std::shared_ptr<LoopbackConnection> socket);
  void read(std::uint64_t id);
  void received(std::uint64_t id, std::string bytes, bool peerDone, bool failed);
  void reply(std::uint64_t id, int status, const std::string& result);
  // Forgets the connection and closes it; nothing when it is gone already.
  void drop(std::uint64_t id);
  Task<void> expire(std::uint64_t id, LivenessToken alive);
  Task<void> handOver(std::uint64_t id, Ingest ingest, JSONValue event, std::string token, LivenessToken alive);

  Executor& main_;
  Hooks hooks_;
  std::unique_ptr<LoopbackListener> listener_;
  std::unordered_map<std::uint64_t, Connection> connections_;
  std::uint64_t nextId_ = 1;
  bool stopped_ = true;
  std::optional<std::string> receiverURL_;
  Liveness liveness_;
};

}  // namespace kw
