#pragma once

#include <cstdint>
#include <functional>

#include "support/async/Clock.h"

namespace kw {

// Somewhere work runs: the main thread's loop, a worker pool, a serial queue,
// or a test's manual executor in virtual time. Work posted to one executor
// from any thread runs there, in posting order for work that is ready at the
// same time. Tasks resume on the executor they were spawned on.
//
// An executor must outlive every task spawned on it: a completion that arrives
// later posts to it.
class Executor {
 public:
  using Work = std::function<void()>;
  // Identifies a timer for cancelTimer; 0 is never a timer.
  using TimerId = std::uint64_t;

  virtual ~Executor() = default;

  // Runs `work` soon, never inline. Safe from any thread. Work must not
  // throw: tasks keep their exceptions for their awaiters instead.
  virtual void post(Work work) = 0;

  // Runs `work` once this executor's clock reaches `deadline` (at once when it
  // has passed). Safe from any thread.
  virtual TimerId postAt(Clock::TimePoint deadline, Work work) = 0;

  // Forgets a timer that has not fired yet; does nothing for one that has.
  // Safe from any thread.
  virtual void cancelTimer(TimerId timer) = 0;

  virtual const Clock& clock() const = 0;

  Clock::TimePoint now() const { return clock().now(); }
  TimerId postAfter(Clock::Duration delay, Work work) { return postAt(now() + delay, std::move(work)); }
};

}  // namespace kw
