#include "features/agenthooks/AgentHookReceiver.h"

#include <utility>
#include <variant>

#include "features/agenthooks/AgentHookRequestParser.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/net/LoopbackListener.h"

namespace kw {

AgentHookReceiver::AgentHookReceiver(Executor& main, Hooks hooks) : main_(main), hooks_(std::move(hooks)) {}

AgentHookReceiver::~AgentHookReceiver() { stop(); }

Task<void> AgentHookReceiver::start() {
  if (listener_) co_return;
  // A socket error reaches the caller as it is.
  auto listener = std::make_unique<LoopbackListener>(
      main_, [this, alive = liveness_.token()](std::shared_ptr<LoopbackConnection> socket) {
        if (alive) accept(std::move(socket));
      });
  const std::uint16_t port = listener->port();
  listener_ = std::move(listener);
  stopped_ = false;
  if (port == 0) {
    stop();
    throw NativeError("hook_receiver_unavailable");
  }
  receiverURL_ = "http://127.0.0.1:" + std::to_string(port) + "/agent-hooks/event";
}

void AgentHookReceiver::stop() {
  stopped_ = true;
  if (listener_) {
    listener_->close();
    listener_.reset();
  }
  receiverURL_.reset();
  auto doomed = std::move(connections_);
  connections_.clear();
  for (auto& [id, connection] : doomed) {
    connection.socket->close();
    if (connection.life) connection.life.cancel();
  }
}

void AgentHookReceiver::accept(std::shared_ptr<LoopbackConnection> socket) {
  if (stopped_ || connections_.size() >= kMaxConnections) {
    socket->close();
    return;
  }
  const std::uint64_t id = nextId_++;
  Connection& connection = connections_[id];
  connection.socket = std::move(socket);
  connection.life = spawn(main_, expire(id, liveness_.token()));
  read(id);
}

void AgentHookReceiver::read(std::uint64_t id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  found->second.socket->receive(LoopbackConnection::kMaxReceive,
                                [this, id, alive = liveness_.token()](LoopbackConnection::Received got) {
                                  if (alive) received(id, std::move(got.bytes), got.peerDone, got.error != 0);
                                });
}

void AgentHookReceiver::received(std::uint64_t id, std::string bytes, bool peerDone, bool failed) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  auto step = AgentHookRequestParser::take(found->second.buffer, bytes, peerDone, failed);
  if (std::holds_alternative<AgentHookRequestParser::ReadMore>(step)) {
    read(id);
    return;
  }
  if (const auto* status = std::get_if<AgentHookRequestParser::Status>(&step)) {
    reply(id, status->code, {});
    return;
  }
  found->second.buffer = std::string();
  const bool enabled = hooks_.intakeEnabled && hooks_.intakeEnabled();
  std::string token = hooks_.token ? hooks_.token() : std::string();
  auto admission = AgentHookRequestParser::admit(std::get<AgentHookRequestParser::Request>(step), enabled, token);
  if (const auto* status = std::get_if<AgentHookRequestParser::Status>(&admission)) {
    reply(id, status->code, {});
    return;
  }
  spawn(main_, handOver(id, hooks_.ingest, std::move(std::get<JSONValue>(admission)), std::move(token),
                        liveness_.token()));
}

Task<void> AgentHookReceiver::handOver(std::uint64_t id, Ingest ingest, JSONValue event, std::string token,
                                       LivenessToken alive) {
  // `ingest` is this task's own copy: whatever it captured outlives the
  // receiver if intake is still running when the receiver goes.
  int status = 503;
  std::string result;
  try {
    if (ingest) {
      auto intake = ingest(std::move(event), std::move(token));
      result = co_await intake;
      status = 202;
    }
  } catch (...) {
    // Whatever went wrong stays here: the hook learns only that it failed.
    status = 503;
    result.clear();
  }
  if (!alive) co_return;
  reply(id, status, result);
}

Task<void> AgentHookReceiver::expire(std::uint64_t id, LivenessToken alive) {
  try {
    co_await sleep(kConnectionLife);
  } catch (const CancellationError&) {
  }
  if (!alive) co_return;
  drop(id);
}

void AgentHookReceiver::reply(std::uint64_t id, int status, const std::string& result) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  found->second.buffer = std::string();
  found->second.socket->send(AgentHookRequestParser::reply(status, result),
                             [this, id, alive = liveness_.token()](bool) {
                               if (alive) drop(id);
                             });
}

void AgentHookReceiver::drop(std::uint64_t id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection connection = std::move(found->second);
  connections_.erase(found);
  connection.socket->close();
  if (connection.life) connection.life.cancel();
}

}  // namespace kw
