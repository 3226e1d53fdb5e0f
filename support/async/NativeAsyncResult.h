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
    explicit Awaiter(NativeAsyncResult& box) : box_(&box) {}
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
      return true;
    }
    T await_resume() {
      suspension_.end();
      Outcome& outcome = **slot_;
      if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
      return std::move(std::get<0>(outcome));
    }

   private:
    NativeAsyncResult* box_;
    std::shared_ptr<std::optional<Outcome>> slot_ = std::make_shared<std::optional<Outcome>>();
    detail::Suspension suspension_;
  };

  // `co_await box->wait()` inside a kw::Task: installs the task as the waiter
  // and gives the value or rethrows the error, on the task's executor. A
  // cancelled task stops waiting with CancellationError; a later finish() is
  // then dropped for it.
  Awaiter wait() { return Awaiter(*this); }

 private:
  mutable std::mutex lock_;
  std::optional<Waiter> continuation_;
  std::optional<Outcome> outcome_;
};

}  // namespace kw
