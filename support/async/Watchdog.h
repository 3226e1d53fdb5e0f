#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Executor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Task.h"

namespace kw {

// Starts the job of one watched call. The job must run off the awaiting
// executor and must not wait behind other stalled work.
using WorkLauncher = std::function<void(std::function<void()>)>;

// Runs each job on a thread of its own, so that a call stalled in a system
// service (a keychain prompt nobody answers) never holds back the next one.
void launchOnOwnThread(std::function<void()> job);

// How a watched call ends when its work does not answer first.
struct Watchdog {
  // How long the caller waits for the work, on the awaiting executor's clock
  // (virtual time in tests).
  Clock::Duration timeout{};
  // The error of a call whose timer fires first.
  std::function<std::exception_ptr()> timedOut;
  // The error of a call whose task is cancelled while it waits; empty: the
  // plain CancellationError.
  std::function<std::exception_ptr()> cancelled;
  // Work that has not started by the time the call settled is not run. Off,
  // the work always runs once, whatever the caller received.
  bool skipUnstarted = false;
  // Empty: launchOnOwnThread. Tests pass one that holds jobs back.
  WorkLauncher launch;
};

// Runs blocking `work` off the caller's executor and gives the caller exactly
// one answer: the work's value or error, the timeout error, or the
// cancellation error, whichever comes first; later ones are dropped. The
// caller is suspended, never blocked. Running work is never interrupted: it
// goes on to its end on its own thread and its late outcome is dropped, so
// a write may have happened although the caller was told it timed out.
//
// A task that is already cancelled when it calls this gets the plain
// CancellationError, and no work is started.
template <class F>
Task<std::invoke_result_t<F&>> runWatched(F work, Watchdog watchdog) {
  using Result = std::invoke_result_t<F&>;
  using Stored = typename detail::StoredValue<Result>::type;
  using Box = NativeAsyncResult<Stored>;
  using Outcome = typename Box::Outcome;

  co_await checkCancellation();
  auto box = std::make_shared<Box>();
  Executor& executor = co_await currentExecutor();

  auto job = [box, work = std::move(work), skip = watchdog.skipUnstarted]() mutable {
    if (skip && box->finished()) return;
    Outcome outcome = std::exception_ptr();
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
        outcome = Stored{};
      } else {
        outcome = Stored(work());
      }
    } catch (...) {
      outcome = std::current_exception();
    }
    box->finish(std::move(outcome));
  };
  try {
    if (watchdog.launch) {
      watchdog.launch(std::move(job));
    } else {
      launchOnOwnThread(std::move(job));
    }
  } catch (...) {
    // No thread to run it on: the work never started.
    box->finish(std::current_exception());
  }

  auto timedOut = std::move(watchdog.timedOut);
  Executor::TimerId timer = executor.postAfter(watchdog.timeout, [box, timedOut] {
    box->finish(timedOut ? timedOut() : std::make_exception_ptr(std::runtime_error("timed out")));
  });
  std::function<Outcome()> onCancel = [cancelled = std::move(watchdog.cancelled)]() -> Outcome {
    return cancelled ? cancelled() : std::make_exception_ptr(CancellationError());
  };

  std::exception_ptr failure;
  std::optional<Stored> value;
  try {
    auto waiting = box->wait(std::move(onCancel));
    value.emplace(co_await waiting);
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing is left for the timer to decide.
  executor.cancelTimer(timer);
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<Result>) co_return std::move(*value);
}

}  // namespace kw
