#pragma once

#include "support/async/Task.h"

namespace kw {

namespace detail {

// Reads the awaiting task's context without suspending it.
class ContextProbe {
 public:
  explicit ContextProbe(bool throwIfCancelled) : throwIfCancelled_(throwIfCancelled) {}
  bool await_ready() const noexcept { return false; }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> handle) noexcept {
    context_ = &contextOf(handle);
    return false;
  }

 protected:
  bool throwIfCancelled_;
  TaskContext* context_ = nullptr;
};

}  // namespace detail

class CancellationProbe : public detail::ContextProbe {
 public:
  using ContextProbe::ContextProbe;
  bool await_resume() const {
    bool cancelled = context_->isCancelled();
    if (cancelled && throwIfCancelled_) throw CancellationError();
    return cancelled;
  }
};

class ExecutorProbe : public detail::ContextProbe {
 public:
  ExecutorProbe() : ContextProbe(false) {}
  Executor& await_resume() const { return context_->executor(); }
};

// `co_await kw::isCancelled()`: whether the running task has been cancelled.
inline CancellationProbe isCancelled() { return CancellationProbe(false); }
// `co_await kw::checkCancellation()`: throws CancellationError when it has.
inline CancellationProbe checkCancellation() { return CancellationProbe(true); }
// `co_await kw::currentExecutor()`: the executor the running task resumes on.
inline ExecutorProbe currentExecutor() { return ExecutorProbe(); }

}  // namespace kw
