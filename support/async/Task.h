#pragma once

// Asynchronous work in this program is written as coroutines returning
// kw::Task<T>.
//
//   kw::Task<int> fetchCount(Store& store) {
//     co_await kw::sleep(std::chrono::milliseconds(250));   // a timer
//     auto bytes = co_await kw::onWorker([path] { return readFile(path); });
//     co_return parse(bytes);                              // back on our executor
//   }
//
// A Task starts only when it is awaited or spawned:
//   - `co_await task` runs it as part of the awaiting task: same executor,
//     same cancellation, its result or exception comes back to the awaiter.
//   - `kw::spawn(executor, task)` (Spawn.h) starts it on that executor as a
//     task of its own and returns a kw::TaskHandle: `cancel()` asks it to
//     stop, `co_await handle.join()` waits for its result (any number of
//     joiners, before or after it finished), `isDone()` and `get()` read it
//     from plain code.
//
// Every resumption happens on the executor the task was spawned on, whichever
// thread completed the wait. Cancellation is cooperative: `cancel()` sets a
// flag and ends the wait the task is in (a sleep, a join, a one-shot result),
// which then throws kw::CancellationError when the task resumes, later, on
// its executor; never inside cancel(). Work on a worker (kw::onWorker) always
// runs to its end. `co_await kw::checkCancellation()` throws at a point of the
// task's choosing; `co_await kw::isCancelled()` only asks. After a wait, check
// that what the task works on is still current before using it.
//
// g++ 12 mishandles some temporaries with destructors that live across a
// suspension inside one full expression: bind what you await to a named local
// when it is built from such temporaries (`auto t = load(name); co_await t;`).
//
// A suspended task is kept alive by whatever will resume it (its timer, its
// worker, its one-shot result, the task it joins) and by its handles; when the
// last of them goes, its frame is destroyed with every local in it.

#include <coroutine>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/async/CancellationError.h"
#include "support/async/TaskContext.h"

namespace kw {

template <class T>
class Task;

namespace detail {

template <class T>
struct StoredValue {
  using type = T;
};
template <>
struct StoredValue<void> {
  using type = std::monostate;
};

// The value or the exception a piece of asynchronous work ended with.
template <class T>
class Outcome {
 public:
  bool hasValue() const { return state_.index() == 1; }
  bool isSet() const { return state_.index() != 0; }

  template <class... Args>
  void setValue(Args&&... args) {
    state_.template emplace<1>(std::forward<Args>(args)...);
  }
  void setError(std::exception_ptr error) { state_.template emplace<2>(std::move(error)); }

  // Runs `fn` and keeps what it returns or throws.
  template <class F>
  void capture(F& fn) {
    try {
      if constexpr (std::is_void_v<T>) {
        fn();
        setValue();
      } else {
        setValue(fn());
      }
    } catch (...) {
      setError(std::current_exception());
    }
  }

  T take() {
    if (state_.index() == 2) std::rethrow_exception(std::get<2>(state_));
    if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(state_));
  }
  T copy() const {
    if (state_.index() == 2) std::rethrow_exception(std::get<2>(state_));
    if constexpr (!std::is_void_v<T>) return std::get<1>(state_);
  }

 private:
  std::variant<std::monostate, typename StoredValue<T>::type, std::exception_ptr> state_;
};

class TaskPromiseBase {
 public:
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
      return self.promise().finalTransfer();
    }
    void await_resume() const noexcept {}
  };

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }

  // Where this coroutine goes when it ends: the awaiting task, or nowhere
  // when it is the root of a spawned task.
  std::coroutine_handle<> finalTransfer() noexcept {
    if (continuation) return continuation;
    if (context) context->markRootEnded();
    return std::noop_coroutine();
  }

  TaskContext* context = nullptr;
  std::coroutine_handle<> continuation;
};

template <class T>
class TaskPromise : public TaskPromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  void return_value(T value) { outcome.setValue(std::move(value)); }
  void unhandled_exception() noexcept { outcome.setError(std::current_exception()); }
  Outcome<T> outcome;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() { outcome.setValue(); }
  void unhandled_exception() noexcept { outcome.setError(std::current_exception()); }
  Outcome<void> outcome;
};

// The context of the task that is suspending, for awaiters.
template <class P>
TaskContext& contextOf(std::coroutine_handle<P> handle) {
  static_assert(std::is_base_of_v<TaskPromiseBase, P>, "only a kw::Task can await this");
  return *handle.promise().context;
}

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() noexcept = default;
  explicit Task(Handle handle) noexcept : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      child.promise().context = &detail::contextOf(parent);
      child.promise().continuation = parent;
      return child;
    }
    T await_resume() {
      if (!child) throw std::logic_error("awaited an empty task");
      return child.promise().outcome.take();
    }
  };

  // Runs the task inside the awaiting one and gives its result. A task is
  // awaited once.
  Awaiter operator co_await() & noexcept { return Awaiter{handle_}; }
  Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

  // For spawning.
  Handle handle() const noexcept { return handle_; }

 private:
  Handle handle_;
};

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

}  // namespace detail

}  // namespace kw
