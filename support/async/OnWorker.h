#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "support/async/Task.h"
#include "support/async/ThreadPoolExecutor.h"

namespace kw {

template <class F>
class OnWorkerAwaiter {
 public:
  using Result = std::invoke_result_t<F&>;

  OnWorkerAwaiter(F work, Executor& pool) : work_(std::move(work)), pool_(&pool) {}
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    // Not cancellable: the work may use what the awaiting frame owns, so the
    // frame stays suspended until the work has ended.
    auto wait = suspension_.begin(handle, detail::contextOf(handle), false);
    auto outcome = outcome_;
    pool_->post([work = std::move(work_), outcome, wait]() mutable {
      outcome->capture(work);
      // The worker lets go of the outcome and the wait before the task can
      // resume, so that a captured exception and the task's own result are
      // freed on the task's executor, after its last use of them.
      outcome.reset();
      detail::WaitState::complete(std::move(wait));
    });
  }
  Result await_resume() {
    suspension_.end();
    return outcome_->take();
  }

 private:
  F work_;
  Executor* pool_;
  std::shared_ptr<detail::Outcome<Result>> outcome_ = std::make_shared<detail::Outcome<Result>>();
  detail::Suspension suspension_;
};

// Runs blocking `work` on the worker pool (or on `pool`) and gives its result,
// or rethrows its exception, back on the awaiting task's executor. The work
// always runs to its end; a cancellation is seen at the task's next wait.
// `work` must be copyable.
template <class F>
OnWorkerAwaiter<std::decay_t<F>> onWorker(F&& work, Executor& pool = ThreadPoolExecutor::shared()) {
  return OnWorkerAwaiter<std::decay_t<F>>(std::forward<F>(work), pool);
}

}  // namespace kw
