#include "support/async/ThreadPoolExecutor.h"

#include <pthread.h>

#include <algorithm>

namespace kw {

ThreadPoolExecutor::ThreadPoolExecutor(unsigned threadCount, const char* name) {
  threadCount = std::max(1u, threadCount);
  threads_.reserve(threadCount);
  for (unsigned i = 0; i < threadCount; ++i) {
    threads_.emplace_back([this] { workerLoop(); });
    pthread_setname_np(threads_.back().native_handle(), name);
  }
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  for (auto& thread : threads_) thread.join();
  discardAll();
}

ThreadPoolExecutor& ThreadPoolExecutor::shared() {
  // Never destroyed: work may still be posted while static objects of the
  // program are torn down.
  static ThreadPoolExecutor* pool = new ThreadPoolExecutor(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

void ThreadPoolExecutor::workerLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!runNextLocked(lock)) waitForWorkLocked(lock);
  }
}

}  // namespace kw
