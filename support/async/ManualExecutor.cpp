#include "support/async/ManualExecutor.h"

#include <vector>

namespace kw {

ManualExecutor::ManualExecutor() : ownClock_(std::make_unique<VirtualClock>()), clock_(ownClock_.get()) {}

ManualExecutor::ManualExecutor(VirtualClock& clock) : clock_(&clock) {}

ManualExecutor::~ManualExecutor() {
  // Destroying work can destroy coroutine frames whose destructors post
  // again, so keep taking until nothing is left.
  for (;;) {
    std::vector<Work> doomed;
    {
      std::lock_guard lock(mutex_);
      for (auto& work : ready_) doomed.push_back(std::move(work));
      ready_.clear();
      timers_.takeAll(doomed);
    }
    if (doomed.empty()) break;
    doomed.clear();
  }
}

void ManualExecutor::post(Work work) {
  // Notified under the lock: the owner may destroy the executor as soon as
  // it has run this work, while a poster on another thread is still here.
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(work));
  posted_.notify_all();
}

Executor::TimerId ManualExecutor::postAt(Clock::TimePoint deadline, Work work) {
  std::lock_guard lock(mutex_);
  TimerId id = timers_.add(deadline, std::move(work));
  posted_.notify_all();
  return id;
}

void ManualExecutor::cancelTimer(TimerId timer) {
  Work doomed;
  std::lock_guard lock(mutex_);
  timers_.cancel(timer, doomed);
  // `doomed` must die after the lock is released: it is declared first.
}

bool ManualExecutor::runOne() {
  Work work;
  {
    std::lock_guard lock(mutex_);
    if (!ready_.empty()) {
      work = std::move(ready_.front());
      ready_.pop_front();
    } else if (!timers_.popDue(clock_->now(), work)) {
      return false;
    }
  }
  work();
  return true;
}

std::size_t ManualExecutor::runUntilIdle() {
  std::size_t count = 0;
  while (runOne()) ++count;
  return count;
}

std::size_t ManualExecutor::advance(Clock::Duration by) {
  const Clock::TimePoint target = clock_->now() + by;
  std::size_t count = runUntilIdle();
  for (;;) {
    std::optional<Clock::TimePoint> next;
    {
      std::lock_guard lock(mutex_);
      next = timers_.nextDeadline();
    }
    if (!next || *next > target) break;
    clock_->advance(*next - clock_->now());
    count += runUntilIdle();
  }
  clock_->advance(target - clock_->now());
  return count + runUntilIdle();
}

bool ManualExecutor::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds realLimit) {
  // A real-time bound for tests whose work finishes on other threads.
  const Clock::TimePoint giveUp = Clock::system().now() + realLimit;
  for (;;) {
    runUntilIdle();
    if (condition()) return true;
    std::unique_lock lock(mutex_);
    bool woke = posted_.wait_until(lock, giveUp, [&] {
      return !ready_.empty() || (timers_.nextDeadline() && *timers_.nextDeadline() <= clock_->now());
    });
    if (!woke) {
      lock.unlock();
      return condition();
    }
  }
}

std::size_t ManualExecutor::pendingTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

bool ManualExecutor::hasReadyWork() const {
  std::lock_guard lock(mutex_);
  return !ready_.empty();
}

}  // namespace kw
