#pragma once

#include <chrono>
#include <type_traits>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/Task.h"
#include "support/async/Watchdog.h"

namespace kw {

// One unit of keychain work of the vault, run on a thread of its own with a
// 30-second watchdog on the caller's executor. The caller gets exactly one
// answer: the work's value or failure, "vault_timeout" after 30 seconds, or
// "cancelled" when its task is cancelled, whichever comes first. The work is
// never interrupted: after a timeout or a cancellation it still runs to its
// end, so a write may have happened; both failures therefore carry
// `outcomeUnknown` = `mutation`. A task cancelled before the call gets the
// plain CancellationError and no work runs.
class BackendSecurityCall {
 public:
  static constexpr std::chrono::seconds limit{30};

  // `mutation`: the work may add, update or delete items. `launch` is for
  // tests that decide when the work starts.
  template <class F>
  static Task<std::invoke_result_t<F&>> run(bool mutation, F work, WorkLauncher launch = {}) {
    Watchdog watchdog;
    watchdog.timeout = limit;
    watchdog.timedOut = [mutation] {
      return std::make_exception_ptr(BackendFailure("vault_timeout", std::nullopt, mutation));
    };
    watchdog.cancelled = [mutation] {
      return std::make_exception_ptr(BackendFailure("cancelled", std::nullopt, mutation));
    };
    watchdog.launch = std::move(launch);
    return runWatched(std::move(work), std::move(watchdog));
  }
};

}  // namespace kw
