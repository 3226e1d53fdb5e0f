#pragma once

#include <functional>

#include "support/async/Sleep.h"
#include "support/async/Task.h"

namespace kw {

// Calls `tick` every `interval` on the executor the task runs on, the first
// time one interval after the start, until the task is cancelled: the
// repeating timers of the main thread, in virtual time under test.
inline Task<void> repeatEvery(Clock::Duration interval, std::function<void()> tick) {
  for (;;) {
    co_await sleep(interval);
    tick();
  }
}

}  // namespace kw
