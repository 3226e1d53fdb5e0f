#pragma once

#include <memory>

#include "support/async/Task.h"

namespace kw {

// Whether cancelling the task ends a wait. Most waits are cancellable; a few
// must run to their end whatever happens to the task (waiting for helper
// processes to stop at quit).
enum class Cancellable { yes, no };

namespace detail {
struct ReadinessState;
}

class ReadinessAwaiter {
 public:
  ReadinessAwaiter(int fd, bool forWriting, Clock::TimePoint deadline, Cancellable cancellable)
      : fd_(fd), forWriting_(forWriting), deadline_(deadline), cancellable_(cancellable) {}
  ReadinessAwaiter(ReadinessAwaiter&&) = default;
  ReadinessAwaiter& operator=(ReadinessAwaiter&&) = delete;
  // Forgets the watch and the timer of a wait that never resumed (its task
  // was destroyed while waiting).
  ~ReadinessAwaiter();

  bool await_ready() const noexcept { return false; }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> handle) {
    return suspend(handle, detail::contextOf(handle));
  }
  bool await_resume();

 private:
  bool suspend(std::coroutine_handle<> handle, detail::TaskContext& context);

  int fd_;
  bool forWriting_;
  Clock::TimePoint deadline_;
  Cancellable cancellable_;
  std::shared_ptr<detail::ReadinessState> state_;
  detail::Suspension suspension_;
};

// `co_await kw::readable(fd, deadline)` waits until `fd` can be read without
// blocking (data, end of stream, an error, a pending connection, an exited
// process's pidfd) or until `deadline` on the task's executor clock (virtual
// time on a ManualExecutor): true when the descriptor is ready, false when
// the deadline came first. A cancellable wait of a cancelled task ends with
// CancellationError. A negative `fd` waits for the deadline alone. The
// descriptor must stay open until the wait has ended and carries one wait at
// a time; a descriptor that cannot be watched throws std::system_error.
inline ReadinessAwaiter readable(int fd, Clock::TimePoint deadline = Clock::TimePoint::max(),
                                 Cancellable cancellable = Cancellable::yes) {
  return ReadinessAwaiter(fd, false, deadline, cancellable);
}

// The same for writing: room in the descriptor's buffer, or an error.
inline ReadinessAwaiter writable(int fd, Clock::TimePoint deadline = Clock::TimePoint::max(),
                                 Cancellable cancellable = Cancellable::yes) {
  return ReadinessAwaiter(fd, true, deadline, cancellable);
}

}  // namespace kw
