#include "platform/linux/PulseSourceUse.h"

#include <pulse/pulseaudio.h>

#include <functional>
#include <optional>

namespace kw::platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Runs the loop until `done` holds; false at the deadline or when the loop
// fails.
bool runUntil(pa_mainloop* loop, Deadline deadline, const std::function<bool()>& done) {
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
    if (pa_mainloop_poll(loop) < 0) return false;
    if (pa_mainloop_dispatch(loop) < 0) return false;
  }
  return true;
}

// Waits for an operation's callbacks; cancels it when they do not come.
bool finish(pa_mainloop* loop, pa_operation* operation, Deadline deadline) {
  if (!operation) return false;
  const bool done =
      runUntil(loop, deadline, [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  if (!done) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return done;
}

}  // namespace

struct PulseSourceUse::Connection {
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = nullptr;

  ~Connection() {
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_mainloop_free(loop);
  }

  bool connect(const std::string& server, Deadline deadline) {
    if (!loop) return false;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Kelwick");
    context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), "Kelwick", properties);
    pa_proplist_free(properties);
    if (!context) return false;
    if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return false;
    }
    const auto settled = [this] {
      const pa_context_state_t state = pa_context_get_state(context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    return runUntil(loop, deadline, settled) && pa_context_get_state(context) == PA_CONTEXT_READY;
  }

  std::optional<std::string> defaultSource(Deadline deadline) {
    std::optional<std::string> name;
    pa_operation* operation = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* out) {
          if (info && info->default_source_name)
            *static_cast<std::optional<std::string>*>(out) = info->default_source_name;
        },
        &name);
    if (!finish(loop, operation, deadline)) return std::nullopt;
    return name;
  }

  // Absent when the server did not answer; false for a source it does not
  // know.
  std::optional<bool> running(const std::string& source, Deadline deadline) {
    bool isRunning = false;
    pa_operation* operation = pa_context_get_source_info_by_name(
        context, source.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* out) {
          if (eol == 0 && info) *static_cast<bool*>(out) = info->state == PA_SOURCE_RUNNING;
        },
        &isRunning);
    if (!finish(loop, operation, deadline)) return std::nullopt;
    return isRunning;
  }
};

PulseSourceUse::PulseSourceUse(std::string server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

PulseSourceUse::~PulseSourceUse() = default;

void PulseSourceUse::release() { connection_.reset(); }

bool PulseSourceUse::inUse() {
  const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
  if (connection_ && pa_context_get_state(connection_->context) != PA_CONTEXT_READY) connection_.reset();
  if (!connection_) {
    connection_ = std::make_unique<Connection>();
    if (!connection_->connect(server_, deadline)) {
      connection_.reset();
      return false;
    }
  }
  const std::optional<std::string> source = connection_->defaultSource(deadline);
  std::optional<bool> running;
  if (source && !source->empty()) running = connection_->running(*source, deadline);
  // A question without an answer leaves the connection in doubt: the next
  // one starts afresh.
  if (!source || (!source->empty() && !running)) connection_.reset();
  return running.value_or(false);
}

}  // namespace kw::platform
