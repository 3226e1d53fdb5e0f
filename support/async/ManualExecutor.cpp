#include "support/async/ManualExecutor.h"

namespace kw {

ManualExecutor::ManualExecutor() : ownClock_(std::make_unique<VirtualClock>()), clock_(ownClock_.get()) {}

ManualExecutor::ManualExecutor(VirtualClock& clock) : clock_(&clock) {}

ManualExecutor::~ManualExecutor() { discardAll(); }

bool ManualExecutor::runOne() {
  std::unique_lock lock(mutex_);
  return runNextLocked(lock);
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
    bool woke = wake_.wait_until(lock, giveUp, [&] {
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

std::optional<Clock::TimePoint> ManualExecutor::nextDeadline() const {
  std::lock_guard lock(mutex_);
  return timers_.nextDeadline();
}

}  // namespace kw
