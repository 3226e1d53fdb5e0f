#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "support/async/QueuedExecutor.h"

namespace kw {

// The executor of tests: nothing runs until the test says so, and time is a
// VirtualClock that moves only through advance(). Work may be posted from any
// thread; the run methods belong to the test's thread.
class ManualExecutor final : public QueuedExecutor {
 public:
  ManualExecutor();
  // Shares a clock that other parts of the test also read.
  explicit ManualExecutor(VirtualClock& clock);
  // Destroys the work still queued, and with it the tasks suspended on it.
  ~ManualExecutor() override;

  const Clock& clock() const override { return *clock_; }
  // The clock itself, for tests that move time while work is held elsewhere
  // (an answer a server keeps back) without running the timers due.
  VirtualClock& virtualClock() { return *clock_; }

  // Runs ready work, and timers already due, until none is left; time stands
  // still. Returns how many items ran.
  std::size_t runUntilIdle();

  // Moves time forward by `by`, stopping at each timer's deadline in turn to
  // run it and whatever it makes ready. Returns how many items ran.
  std::size_t advance(Clock::Duration by);

  // Runs ready work until `condition` holds, blocking (without spinning and
  // without moving virtual time) while other threads have yet to post the
  // next piece of work. Gives up after `realLimit` of real time so a broken
  // test fails instead of hanging; returns whether the condition held.
  bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds realLimit = std::chrono::seconds(30));

  std::size_t pendingTimers() const;
  // The deadline of the earliest timer, for tests that step from one timer
  // to the next while other work finishes on other threads.
  std::optional<Clock::TimePoint> nextDeadline() const;

 private:
  bool runOne();

  std::unique_ptr<VirtualClock> ownClock_;
  VirtualClock* clock_;
};

}  // namespace kw
