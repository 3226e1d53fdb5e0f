#include "support/async/RunLoopExecutor.h"

namespace kw {

RunLoopExecutor::RunLoopExecutor() = default;

RunLoopExecutor::~RunLoopExecutor() { discardAll(); }

void RunLoopExecutor::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
}

void RunLoopExecutor::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!runNextLocked(lock)) waitForWorkLocked(lock);
  }
  stopping_ = false;
}

void RunLoopExecutor::runPending() {
  std::unique_lock lock(mutex_);
  while (runNextLocked(lock)) {
  }
}

}  // namespace kw
