#include "support/async/TimerQueue.h"

namespace kw::detail {

Executor::TimerId TimerQueue::add(Clock::TimePoint deadline, Executor::Work work) {
  Executor::TimerId id = nextId_++;
  timers_.emplace(Key(deadline, id), std::move(work));
  deadlines_.emplace(id, deadline);
  return id;
}

bool TimerQueue::cancel(Executor::TimerId id, Executor::Work& out) {
  auto found = deadlines_.find(id);
  if (found == deadlines_.end()) return false;
  auto timer = timers_.find(Key(found->second, id));
  out = std::move(timer->second);
  timers_.erase(timer);
  deadlines_.erase(found);
  return true;
}

bool TimerQueue::popDue(Clock::TimePoint now, Executor::Work& out) {
  if (timers_.empty() || timers_.begin()->first.first > now) return false;
  auto first = timers_.begin();
  out = std::move(first->second);
  deadlines_.erase(first->first.second);
  timers_.erase(first);
  return true;
}

std::optional<Clock::TimePoint> TimerQueue::nextDeadline() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

void TimerQueue::takeAll(std::vector<Executor::Work>& out) {
  for (auto& entry : timers_) out.push_back(std::move(entry.second));
  timers_.clear();
  deadlines_.clear();
}

}  // namespace kw::detail
