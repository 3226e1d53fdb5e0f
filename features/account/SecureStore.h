#pragma once

#include <type_traits>
#include <utility>

#include "support/async/Task.h"
#include "support/async/Watchdog.h"
#include "support/base/NativeError.h"

namespace kw {

// Blocking keychain work of the account features, run off the caller's
// executor under a time limit: the system may hold such a call while it asks
// the user for permission, and nobody may be there to answer.
class SecureStore {
 public:
  // Runs `operation` on a thread of its own and gives its value or error
  // unchanged, unless the timer, after the larger of `timeout` seconds and
  // 1 ms, or a cancellation of the calling task comes first: the timer fails
  // the call with timeoutError(), the cancellation with CancellationError.
  // An operation that has not started when the call is settled is not run;
  // one that runs is not interrupted. `launch` is for tests.
  template <class F>
  static Task<std::invoke_result_t<F&>> execute(double timeout, F operation, WorkLauncher launch = {}) {
    Watchdog watchdog;
    watchdog.timeout = limit(timeout);
    watchdog.timedOut = [] { return std::make_exception_ptr(timeoutError()); };
    watchdog.skipUnstarted = true;
    watchdog.launch = std::move(launch);
    return runWatched(std::move(operation), std::move(watchdog));
  }

  // The timeout's error: the catalog text in the current interface language
  // (read when the timer fires), with no code.
  static NativeError timeoutError();

 private:
  static Clock::Duration limit(double timeout);
};

}  // namespace kw
