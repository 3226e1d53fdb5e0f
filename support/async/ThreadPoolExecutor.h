#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "support/async/Executor.h"
#include "support/async/TimerQueue.h"

namespace kw {

// A fixed set of worker threads taking work from one queue: blocking work
// (hashing, file and process work, OCR) runs here, off the main thread. Work
// runs in posting order of start, but items run concurrently.
class ThreadPoolExecutor final : public Executor {
 public:
  explicit ThreadPoolExecutor(unsigned threadCount);
  // Stops the threads after the items they are running; work still queued is
  // destroyed without running.
  ~ThreadPoolExecutor() override;

  ThreadPoolExecutor(const ThreadPoolExecutor&) = delete;
  ThreadPoolExecutor& operator=(const ThreadPoolExecutor&) = delete;

  // The program's pool, sized to the machine (at least two threads). It lives
  // until the process ends, so work may be posted to it at any time.
  static ThreadPoolExecutor& shared();

  void post(Work work) override;
  TimerId postAt(Clock::TimePoint deadline, Work work) override;
  void cancelTimer(TimerId timer) override;
  const Clock& clock() const override { return Clock::system(); }

  unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void workerLoop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Work> ready_;
  detail::TimerQueue timers_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kw
