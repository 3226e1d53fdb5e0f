#include "support/async/Readiness.h"

#include <mutex>
#include <utility>

#include "support/async/DescriptorWatcher.h"

namespace kw {

namespace detail {

// What the two ends of one wait share: the descriptor's watch and the
// deadline's timer race to claim the outcome; whichever wins resumes the
// task, and the task forgets both when it resumes.
struct ReadinessState {
  enum class Outcome { waiting, ready, deadline };

  explicit ReadinessState(Executor& waitingOn) : executor(&waitingOn) {}

  bool claim(Outcome how) {
    std::lock_guard lock(mutex);
    if (outcome != Outcome::waiting) return false;
    outcome = how;
    return true;
  }

  Outcome result() {
    std::lock_guard lock(mutex);
    return outcome;
  }

  // Keeps the ids of what was armed, unless the wait ended meanwhile (on a
  // pool, the task may resume on another thread before its suspension has
  // returned); then forgets them at once.
  void keep(DescriptorWatcher::Id newWatch, Executor::TimerId newTimer) {
    {
      std::lock_guard lock(mutex);
      if (!disarmed) {
        watch = newWatch;
        timer = newTimer;
        return;
      }
    }
    forget(newWatch, newTimer);
  }

  // Forgets the watch and the timer; safe to repeat and from any thread.
  void disarm() {
    DescriptorWatcher::Id oldWatch;
    Executor::TimerId oldTimer;
    {
      std::lock_guard lock(mutex);
      disarmed = true;
      oldWatch = std::exchange(watch, 0);
      oldTimer = std::exchange(timer, 0);
    }
    forget(oldWatch, oldTimer);
  }

  void forget(DescriptorWatcher::Id oldWatch, Executor::TimerId oldTimer) {
    if (oldWatch != 0) DescriptorWatcher::shared().remove(oldWatch);
    if (oldTimer != 0) executor->cancelTimer(oldTimer);
  }

  Executor* executor;
  std::mutex mutex;
  Outcome outcome = Outcome::waiting;
  DescriptorWatcher::Id watch = 0;
  Executor::TimerId timer = 0;
  bool disarmed = false;
};

}  // namespace detail

using detail::ReadinessState;

ReadinessAwaiter::~ReadinessAwaiter() {
  if (state_) state_->disarm();
}

bool ReadinessAwaiter::suspend(std::coroutine_handle<> handle, detail::TaskContext& context) {
  // Copied first: once the watch is armed the task may run again on another
  // thread, so only locals are used after that.
  const int fd = fd_;
  const bool forWriting = forWriting_;
  const Clock::TimePoint deadline = deadline_;
  const bool cancellable = cancellable_ == Cancellable::yes;
  auto wait = suspension_.begin(handle, context, cancellable);
  if (!wait) return false;  // cancelled already: await_resume throws
  Executor& executor = context.executor();
  auto state = std::make_shared<ReadinessState>(executor);
  state_ = state;

  DescriptorWatcher::Id watch = 0;
  if (fd >= 0) {
    try {
      watch = DescriptorWatcher::shared().watch(fd, forWriting, [state, wait] {
        if (state->claim(ReadinessState::Outcome::ready)) wait->complete();
      });
    } catch (...) {
      wait->abandon();  // not suspended after all: the error goes to the task
      state_.reset();
      throw;
    }
  }
  Executor::TimerId timer = 0;
  if (deadline != Clock::TimePoint::max()) {
    timer = executor.postAt(deadline, [state, wait] {
      if (state->claim(ReadinessState::Outcome::deadline)) wait->completeHere();
    });
  }
  state->keep(watch, timer);
  if (cancellable) wait->setCancelHook([state] { state->disarm(); });
  return true;
}

bool ReadinessAwaiter::await_resume() {
  auto outcome = ReadinessState::Outcome::waiting;
  if (state_) {
    state_->disarm();
    outcome = state_->result();
  }
  suspension_.end();
  return outcome == ReadinessState::Outcome::ready;
}

}  // namespace kw
