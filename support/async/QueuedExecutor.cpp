#include "support/async/QueuedExecutor.h"

#include <vector>

namespace kw {

void QueuedExecutor::post(Work work) {
  // Notified under the lock: the owner may destroy the executor as soon as
  // it has run this work, while the poster on another thread is still here.
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(work));
  wake_.notify_one();
}

Executor::TimerId QueuedExecutor::postAt(Clock::TimePoint deadline, Work work) {
  std::lock_guard lock(mutex_);
  TimerId id = timers_.add(deadline, std::move(work));
  // Every waiter recomputes how long to wait.
  wake_.notify_all();
  return id;
}

void QueuedExecutor::cancelTimer(TimerId timer) {
  Work doomed;  // declared first, so it dies after the lock is released
  std::lock_guard lock(mutex_);
  timers_.cancel(timer, doomed);
}

bool QueuedExecutor::takeNextLocked(Clock::TimePoint now, Work& out) {
  if (!ready_.empty()) {
    out = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }
  return timers_.popDue(now, out);
}

bool QueuedExecutor::runNextLocked(std::unique_lock<std::mutex>& lock) {
  Work work;
  if (!takeNextLocked(clock().now(), work)) return false;
  lock.unlock();
  work();
  work = nullptr;
  lock.lock();
  return true;
}

void QueuedExecutor::waitForWorkLocked(std::unique_lock<std::mutex>& lock) {
  if (auto next = timers_.nextDeadline()) {
    wake_.wait_until(lock, *next);
  } else {
    wake_.wait(lock);
  }
}

void QueuedExecutor::discardAll() {
  for (;;) {
    std::vector<Work> doomed;
    {
      std::lock_guard lock(mutex_);
      for (auto& work : ready_) doomed.push_back(std::move(work));
      ready_.clear();
      timers_.takeAll(doomed);
    }
    if (doomed.empty()) break;
  }
}

}  // namespace kw
