#pragma once

#include "support/async/RunLoopExecutor.h"
#include "support/async/Spawn.h"

namespace kw {

namespace detail {

template <class T>
Task<void> stopWhenDone(TaskHandle<T> task, RunLoopExecutor& loop) {
  try {
    auto joining = task.join();
    co_await joining;
  } catch (...) {
    // The caller reads the outcome from the handle.
  }
  loop.stop();
}

}  // namespace detail

// Runs `task` to its end on a loop of the calling thread and gives its
// result, or rethrows its exception. For code that runs before any executor
// of the program does (the process entry) and for tools; never on a thread
// that runs an executor, whose own work would stand still meanwhile.
template <class T>
T blockOn(Task<T> task) {
  RunLoopExecutor loop;
  auto handle = spawn(loop, std::move(task));
  auto stopper = spawn(loop, detail::stopWhenDone(handle, loop));
  loop.run();
  return handle.get();
}

}  // namespace kw
