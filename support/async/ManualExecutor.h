#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "support/async/Executor.h"
#include "support/async/TimerQueue.h"

namespace kw {

// The executor of tests: nothing runs until the test says so, and time is a
// VirtualClock that moves only through advance(). Work may be posted from any
// thread; the run methods belong to the test's thread.
class ManualExecutor final : public Executor {
 public:
  ManualExecutor();
  // Shares a clock that other parts of the test also read.
  explicit ManualExecutor(VirtualClock& clock);
  // Destroys the work still queued, and with it the tasks suspended on it.
  ~ManualExecutor() override;

  ManualExecutor(const ManualExecutor&) = delete;
  ManualExecutor& operator=(const ManualExecutor&) = delete;

  void post(Work work) override;
  TimerId postAt(Clock::TimePoint deadline, Work work) override;
  void cancelTimer(TimerId timer) override;
  const Clock& clock() const override { return *clock_; }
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
  bool runUntil(const std::function<bool()>& condition,
                std::chrono::milliseconds realLimit = std::chrono::seconds(30));

  std::size_t pendingTimers() const;
  bool hasReadyWork() const;

 private:
  bool runOne();

  std::unique_ptr<VirtualClock> ownClock_;
  VirtualClock* clock_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Work> ready_;
  detail::TimerQueue timers_;
};

}  // namespace kw
