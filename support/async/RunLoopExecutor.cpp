#include "support/async/RunLoopExecutor.h"

#include <vector>

namespace kw {

RunLoopExecutor::RunLoopExecutor() = default;

RunLoopExecutor::~RunLoopExecutor() {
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

void RunLoopExecutor::post(Work work) {
  // Notified under the lock, so the executor may be destroyed as soon as the
  // work has run.
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(work));
  wake_.notify_one();
}

Executor::TimerId RunLoopExecutor::postAt(Clock::TimePoint deadline, Work work) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = timers_.add(deadline, std::move(work));
    wake_.notify_one();
  }
  return id;
}

void RunLoopExecutor::cancelTimer(TimerId timer) {
  Work doomed;
  std::lock_guard lock(mutex_);
  timers_.cancel(timer, doomed);
}

void RunLoopExecutor::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
}

bool RunLoopExecutor::takeNext(std::unique_lock<std::mutex>& lock, Work& out) {
  if (!ready_.empty()) {
    out = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }
  return timers_.popDue(clock().now(), out);
}

void RunLoopExecutor::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    Work work;
    if (takeNext(lock, work)) {
      lock.unlock();
      work();
      work = nullptr;
      lock.lock();
      continue;
    }
    if (auto next = timers_.nextDeadline()) {
      wake_.wait_until(lock, *next);
    } else {
      wake_.wait(lock);
    }
  }
  stopping_ = false;
}

void RunLoopExecutor::runPending() {
  std::unique_lock lock(mutex_);
  Work work;
  while (takeNext(lock, work)) {
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
  }
}

}  // namespace kw
