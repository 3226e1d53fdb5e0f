#pragma once

#include "support/async/Task.h"

namespace kw {

class SleepAwaiter {
 public:
  explicit SleepAwaiter(Clock::Duration delay) : delay_(delay) {}
  bool await_ready() const noexcept { return false; }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> handle) {
    return suspend(handle, detail::contextOf(handle));
  }
  void await_resume() { suspension_.end(); }

 private:
  bool suspend(std::coroutine_handle<> handle, detail::TaskContext& context);

  Clock::Duration delay_;
  detail::Suspension suspension_;
};

// Suspends the task for `delay` of its executor's clock (virtual time on a
// ManualExecutor). A zero or negative delay still lets other ready work run
// first. Throws CancellationError when the task is or gets cancelled.
inline SleepAwaiter sleep(Clock::Duration delay) { return SleepAwaiter(delay); }

}  // namespace kw
