#pragma once

#include <thread>
#include <vector>

#include "support/async/QueuedExecutor.h"

namespace kw {

// A fixed set of worker threads taking work from one queue: blocking work
// (hashing, file and process work, OCR) runs here, off the main thread. Work
// runs in posting order of start, but items run concurrently.
class ThreadPoolExecutor final : public QueuedExecutor {
 public:
  // The threads carry `name` (at most 15 bytes, as the kernel keeps it).
  explicit ThreadPoolExecutor(unsigned threadCount, const char* name = "kw-worker");
  // Stops the threads after the items they are running; work still queued is
  // destroyed without running.
  ~ThreadPoolExecutor() override;

  // The program's pool, sized to the machine (at least two threads). It lives
  // until the process ends, so work may be posted to it at any time.
  static ThreadPoolExecutor& shared();

  const Clock& clock() const override { return Clock::system(); }

  unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void workerLoop();

  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kw
