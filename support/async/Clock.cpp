#include "support/async/Clock.h"

#include "support/base/Numeric.h"

namespace kw {

double Clock::uptimeSeconds() const { return secondsFromDuration(now().time_since_epoch()); }

const Clock& Clock::system() {
  // Never destroyed: the shared worker pool also lives to the end of the
  // process, and its threads read this clock while static objects are torn
  // down at exit.
  static const SystemClock* clock = new SystemClock;
  return *clock;
}

Clock::Duration durationFromSeconds(double seconds) {
  // About 292 years fits in signed 64-bit nanoseconds; clamp well inside that.
  constexpr double kMaxSeconds = 9.0e9;
  if (!(seconds > 0)) return Clock::Duration::zero();
  double nanos = (seconds < kMaxSeconds ? seconds : kMaxSeconds) * 1e9;
  return Clock::Duration(clampedInt64(nanos, 0, INT64_MAX));
}

double secondsFromDuration(Clock::Duration duration) { return std::chrono::duration<double>(duration).count(); }

Clock::TimePoint SystemClock::now() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::WallTime SystemClock::wallNow() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
}

VirtualClock::VirtualClock()
    : VirtualClock(TimePoint(std::chrono::seconds(1000)), WallTime(std::chrono::seconds(1700000000))) {}

VirtualClock::VirtualClock(TimePoint start, WallTime wallStart)
    : monotonicNanos_(start.time_since_epoch().count()), wallNanos_(wallStart.time_since_epoch().count()) {}

Clock::TimePoint VirtualClock::now() const {
  return TimePoint(Duration(monotonicNanos_.load(std::memory_order_acquire)));
}

Clock::WallTime VirtualClock::wallNow() const { return WallTime(Duration(wallNanos_.load(std::memory_order_acquire))); }

void VirtualClock::advance(Duration by) {
  if (by <= Duration::zero()) return;
  monotonicNanos_.fetch_add(by.count(), std::memory_order_acq_rel);
  wallNanos_.fetch_add(by.count(), std::memory_order_acq_rel);
}

void VirtualClock::setWallTime(WallTime wall) {
  wallNanos_.store(wall.time_since_epoch().count(), std::memory_order_release);
}

}  // namespace kw
