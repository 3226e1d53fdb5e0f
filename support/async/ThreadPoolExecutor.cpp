#include "support/async/ThreadPoolExecutor.h"

#include <algorithm>

namespace kw {

ThreadPoolExecutor::ThreadPoolExecutor(unsigned threadCount) {
  threadCount = std::max(1u, threadCount);
  threads_.reserve(threadCount);
  for (unsigned i = 0; i < threadCount; ++i) threads_.emplace_back([this] { workerLoop(); });
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  for (auto& thread : threads_) thread.join();
  std::vector<Work> doomed;
  {
    std::lock_guard lock(mutex_);
    for (auto& work : ready_) doomed.push_back(std::move(work));
    ready_.clear();
    timers_.takeAll(doomed);
  }
}

ThreadPoolExecutor& ThreadPoolExecutor::shared() {
  // Never destroyed: work may still be posted while static objects of the
  // program are torn down.
  static ThreadPoolExecutor* pool = new ThreadPoolExecutor(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

void ThreadPoolExecutor::post(Work work) {
  // Notified under the lock, so the executor may be destroyed as soon as the
  // work has run.
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(work));
  wake_.notify_one();
}

Executor::TimerId ThreadPoolExecutor::postAt(Clock::TimePoint deadline, Work work) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = timers_.add(deadline, std::move(work));
    // Every idle worker recomputes how long to wait.
    wake_.notify_all();
  }
  return id;
}

void ThreadPoolExecutor::cancelTimer(TimerId timer) {
  Work doomed;
  std::lock_guard lock(mutex_);
  timers_.cancel(timer, doomed);
}

void ThreadPoolExecutor::workerLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    Work work;
    if (!ready_.empty()) {
      work = std::move(ready_.front());
      ready_.pop_front();
    } else if (!timers_.popDue(clock().now(), work)) {
      if (auto next = timers_.nextDeadline()) {
        wake_.wait_until(lock, *next);
      } else {
        wake_.wait(lock);
      }
      continue;
    }
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
  }
}

}  // namespace kw
