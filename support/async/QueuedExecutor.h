#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "support/async/Executor.h"
#include "support/async/TimerQueue.h"

namespace kw {

// What the manual, run-loop and pool executors have in common: one lock
// guarding the ready work and the timers, and one condition that wakes
// whoever waits for either. Subclasses decide who runs the work.
class QueuedExecutor : public Executor {
 public:
  QueuedExecutor(const QueuedExecutor&) = delete;
  QueuedExecutor& operator=(const QueuedExecutor&) = delete;

  void post(Work work) override;
  TimerId postAt(Clock::TimePoint deadline, Work work) override;
  void cancelTimer(TimerId timer) override;

 protected:
  QueuedExecutor() = default;
  ~QueuedExecutor() override = default;

  // Takes the next ready work, else the earliest timer due at `now`. The
  // caller holds `mutex_`; ready work goes before timers due at the same time.
  bool takeNextLocked(Clock::TimePoint now, Work& out);
  // Runs the next ready work, else a due timer, with `lock` (held on
  // `mutex_`) released while it runs and held again afterwards. The work is
  // also destroyed outside the lock, since that can destroy a coroutine
  // frame whose destructor posts. False when there was nothing to run.
  bool runNextLocked(std::unique_lock<std::mutex>& lock);
  // Blocks (with `lock` held on `mutex_`) until work is posted or the next
  // timer is due.
  void waitForWorkLocked(std::unique_lock<std::mutex>& lock);
  // Destroys all queued work without running it. Destroying work can destroy
  // coroutine frames whose destructors post again, so it repeats until
  // nothing is left. Subclasses call it from their destructors, while their
  // own members are still alive.
  void discardAll();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Work> ready_;
  detail::TimerQueue timers_;
};

}  // namespace kw
