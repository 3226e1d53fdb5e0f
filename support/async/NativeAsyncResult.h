#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "support/async/Task.h"

namespace kw {

// A one-shot box that turns work reporting its end through a callback into a
// result one caller awaits. The work and, where a time limit applies, a timer
// race to finish() it: the first result wins and later ones are dropped. The
// waiter is resumed exactly once, whether it arrives before or after the
// result, and never while the lock is held. Shared by reference
// (std::shared_ptr); every operation is safe from any thread.
template <class T>
class NativeAsyncResult {
 public:
  // A success value or an error.
  using Outcome = std::variant<T, std::exception_ptr>;
  // The parked caller; called once with the outcome.
  using Waiter = std::function<void(Outcome)>;

  NativeAsyncResult() = default;
  NativeAsyncResult(const NativeAsyncResult&) = delete;
  NativeAsyncResult& operator=(const NativeAsyncResult&) = delete;

  bool finished() const {
    std::lock_guard lock(lock_);
    return outcome_.has_value();
  }

  // Parks `waiter` until finish(), or calls it at once with the stored
  // outcome. A box has one waiter: parking a second one while the first is
  // still parked would leave the first suspended for good, so it throws
  // std::logic_error instead.
  void install(Waiter waiter) {
    std::optional<Outcome> copy;
    {
      std::lock_guard lock(lock_);
      if (!outcome_) {
        if (continuation_) throw std::logic_error("a one-shot result has one waiter");
        continuation_ = std::move(waiter);
        return;
      }
      copy = *outcome_;
    }
    waiter(std::move(*copy));
  }

  // The stored outcome; only once finished() is true.
  Outcome storedOutcome() const {
    std::lock_guard lock(lock_);
    return *outcome_;
  }

  // Stores `result` unless a result is stored already, and hands it to the
  // parked waiter.
  void finish(Outcome result) {
    std::optional<Waiter> waiter;
    {
      std::lock_guard lock(lock_);
      if (outcome_) return;
      outcome_ = result;
      waiter.swap(continuation_);
    }
    if (waiter) (*waiter)(std::move(result));
  }

  class Awaiter {
   public:
    explicit Awaiter(NativeAsyncResult& box, std::function<Outcome()> onCancel = {})
        : box_(&box), onCancel_(std::move(onCancel)) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) {
      auto wait = suspension_.begin(handle, detail::contextOf(handle));
      if (!wait) return false;
      // The box may finish on any thread; the waiter only records the outcome
      // and posts the resumption to the task's executor.
      try {
        box_->install([wait, slot = slot_](Outcome outcome) {
          *slot = std::move(outcome);
          wait->complete();
        });
      } catch (...) {
        wait->abandon();  // not suspended after all: the error goes to the task
        throw;
      }
      if (onCancel_) {
        // The cancellation takes part in the race as one more finish, at the
        // moment it happens: whatever reached the box first is what the task
        // resumes with. The frame, and with it the box, outlives the hook,
        // which only runs while the task is still suspended here.
        wait->setCancelHook([box = box_, onCancel = onCancel_] { box->finish(onCancel()); });
      }
      return true;
    }
    T await_resume() {
      try {
        suspension_.end();
      } catch (const CancellationError&) {
        if (!onCancel_) throw;
        // Cancelled before suspending, or the hook ran: either way the box
        // holds the first outcome now (the finish below is dropped if so).
        box_->finish(onCancel_());
        return take(box_->storedOutcome());
      }
      return take(std::move(**slot_));
    }

   private:
    static T take(Outcome outcome) {
      if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
      return std::move(std::get<0>(outcome));
    }

    NativeAsyncResult* box_;
    std::function<Outcome()> onCancel_;
    std::shared_ptr<std::optional<Outcome>> slot_ = std::make_shared<std::optional<Outcome>>();
    detail::Suspension suspension_;
  };

  // `co_await box->wait()` inside a kw::Task: installs the task as the waiter
  // and gives the value or rethrows the error, on the task's executor. A
  // cancelled task stops waiting with CancellationError; a later finish() is
  // then dropped for it.
  Awaiter wait() { return Awaiter(*this); }

  // As wait(), but a cancellation of the task finishes the box with
  // `onCancel()` instead of ending the wait with CancellationError, so it
  // races the other finishes like one of them and the task resumes with
  // whichever came first. `onCancel` may run on the cancelling thread.
  Awaiter wait(std::function<Outcome()> onCancel) { return Awaiter(*this, std::move(onCancel)); }

 private:
  mutable std::mutex lock_;
  std::optional<Waiter> continuation_;
  std::optional<Outcome> outcome_;
};

}  // namespace kw
