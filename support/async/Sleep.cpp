#include "support/async/Sleep.h"

namespace kw {

bool SleepAwaiter::suspend(std::coroutine_handle<> handle, detail::TaskContext& context) {
  auto wait = suspension_.begin(handle, context);
  if (!wait) return false;
  Executor& executor = context.executor();
  // From here on the task may already be running again on another thread:
  // only locals are used.
  Executor::TimerId timer = executor.postAt(executor.now() + delay_, [wait] { wait->completeHere(); });
  wait->setCancelHook([&executor, timer] { executor.cancelTimer(timer); });
  return true;
}

}  // namespace kw
