#include "support/async/Spawn.h"

#include "support/async/ThreadPoolExecutor.h"

namespace kw {

namespace {

Task<void> whileAlive(LivenessToken alive, std::function<Task<void>()> start) {
  if (!alive) co_return;
  auto task = start();
  co_await task;
}

}  // namespace

TaskHandle<void> spawnWhileAlive(Executor& executor, LivenessToken alive, std::function<Task<void>()> start) {
  return spawn(executor, whileAlive(std::move(alive), std::move(start)));
}

void spawnDetached(Task<void> task) { spawn(ThreadPoolExecutor::shared(), std::move(task)); }

}  // namespace kw
