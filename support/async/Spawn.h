#pragma once

#include <functional>
#include <memory>
#include <stdexcept>

#include "support/async/Liveness.h"
#include "support/async/Task.h"

namespace kw {

namespace detail {

template <class T>
class SpawnState final : public TaskContext {
 public:
  SpawnState(Executor& executor, Task<T> task) : TaskContext(executor), task_(std::move(task)) {
    task_.handle().promise().context = this;
  }

  // Only once isDone() is true; the result never changes afterwards.
  T copyResult() const { return result_.copy(); }

 protected:
  std::coroutine_handle<> rootHandle() const override { return task_.handle(); }
  void collectResult() override {
    result_ = std::move(task_.handle().promise().outcome);
    task_ = Task<T>();
  }
  void abandonResult() override {
    task_ = Task<T>();
    result_.setError(std::make_exception_ptr(CancellationError()));
  }

 private:
  Task<T> task_;
  Outcome<T> result_;
};

}  // namespace detail

// A spawned task, shared by everyone who holds a copy. Dropping every handle
// does not stop the task.
template <class T = void>
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) : state_(std::move(state)) {}

  explicit operator bool() const noexcept { return static_cast<bool>(state_); }

  // Asks the task to stop (see Task.h). Safe from any thread; no effect on a
  // task that has finished.
  void cancel() const { state_->cancel(); }
  bool isCancelled() const { return state_->isCancelled(); }
  bool isDone() const { return state_->isDone(); }

  // The result of a finished task, or its exception rethrown.
  T get() const {
    if (!state_->isDone()) throw std::logic_error("the task has not finished");
    return state_->copyResult();
  }

  class JoinAwaiter {
   public:
    explicit JoinAwaiter(std::shared_ptr<detail::SpawnState<T>> state) : state_(std::move(state)) {}
    bool await_ready() const { return state_->isDone(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) {
      auto wait = suspension_.begin(handle, detail::contextOf(handle));
      if (!wait) return false;
      state_->addJoiner(wait);
      std::weak_ptr<detail::SpawnState<T>> joined = state_;
      wait->setCancelHook([joined, raw = wait.get()] {
        if (auto state = joined.lock()) state->removeJoiner(raw);
      });
      return true;
    }
    T await_resume() {
      suspension_.end();
      return state_->copyResult();
    }

   private:
    std::shared_ptr<detail::SpawnState<T>> state_;
    detail::Suspension suspension_;
  };

  // Waits, inside another task, for this one to finish and gives its result
  // (a copy) or rethrows its exception; a task that was destroyed before it
  // finished gives CancellationError. Cancelling the joining task ends its
  // wait with CancellationError and leaves this task running.
  JoinAwaiter join() const { return JoinAwaiter(state_); }

 private:
  std::shared_ptr<detail::SpawnState<T>> state_;
};

// Starts `task` on `executor`: its first step is posted, never run inline.
template <class T>
TaskHandle<T> spawn(Executor& executor, Task<T> task) {
  if (!task) throw std::invalid_argument("spawned an empty task");
  auto state = std::make_shared<detail::SpawnState<T>>(executor, std::move(task));
  state->start();
  return TaskHandle<T>(std::move(state));
}

// Starts the task `start` makes on `executor`, but only if its owner still
// lives when the first step runs: a spawned task starts a turn later, and an
// owner that ended meanwhile must not be touched. `start` runs only then.
TaskHandle<void> spawnWhileAlive(Executor& executor, LivenessToken alive, std::function<Task<void>()> start);

// Starts `task` on the shared worker pool with nobody waiting for it.
void spawnDetached(Task<void> task);

}  // namespace kw
