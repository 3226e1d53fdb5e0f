#pragma once

#include <chrono>
#include <stdexcept>

#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace kw::testing {

// Runs a task to its end, moving virtual time one second at a time whenever
// the task waits for a timer only, and never while an answer is on its way
// from a server. Gives the task's result and, in `elapsed`, the virtual time
// it took.
template <class T>
T runWithTime(ManualExecutor& executor, Task<T> task, Clock::Duration* elapsed = nullptr) {
  const Clock::TimePoint start = executor.now();
  auto handle = spawn(executor, std::move(task));
  for (;;) {
    if (!executor.runUntil([&] { return handle.isDone() || executor.pendingTimers() > 0; })) {
      throw std::runtime_error("the task did not finish");
    }
    if (handle.isDone()) break;
    executor.advance(std::chrono::seconds(1));
  }
  if (elapsed) *elapsed = executor.now() - start;
  return handle.get();
}

}  // namespace kw::testing
