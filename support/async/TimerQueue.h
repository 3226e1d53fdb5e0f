#pragma once

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/async/Executor.h"

namespace kw::detail {

// The pending timers of one executor, earliest first and, at equal deadlines,
// in the order they were added. Not synchronised: the owning executor locks.
// Work is handed out rather than destroyed here, so the owner can let it go
// outside its lock (destroying work may destroy a coroutine frame).
class TimerQueue {
 public:
  Executor::TimerId add(Clock::TimePoint deadline, Executor::Work work);
  // Moves the timer's work into `out`; false when there is no such timer.
  bool cancel(Executor::TimerId id, Executor::Work& out);
  // Moves the earliest timer due at `now` into `out`; false when none is due.
  bool popDue(Clock::TimePoint now, Executor::Work& out);
  std::optional<Clock::TimePoint> nextDeadline() const;
  std::size_t size() const { return timers_.size(); }
  // Moves every pending timer's work into `out`.
  void takeAll(std::vector<Executor::Work>& out);

 private:
  using Key = std::pair<Clock::TimePoint, Executor::TimerId>;
  std::map<Key, Executor::Work> timers_;
  std::unordered_map<Executor::TimerId, Clock::TimePoint> deadlines_;
  Executor::TimerId nextId_ = 1;
};

}  // namespace kw::detail
