#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kw {

// The program's two notions of time. Logic never reads a clock directly: it
// asks a Clock (usually the one of the executor it runs on), so that tests can
// drive it in virtual time.
class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  // Monotonic time; its distance from the epoch is the system uptime.
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  // Calendar time (UTC); it can jump when the user changes the system time.
  using WallTime = std::chrono::time_point<std::chrono::system_clock, Duration>;

  virtual ~Clock() = default;

  virtual TimePoint now() const = 0;
  virtual WallTime wallNow() const = 0;

  // Seconds since boot as the monotonic clock counts them.
  double uptimeSeconds() const;

  // The real clocks of the machine.
  static const Clock& system();
};

// Seconds as a duration, with NaN and negative values as zero and huge values
// clamped, since timeouts often come from documents and settings.
Clock::Duration durationFromSeconds(double seconds);

// Seconds as a double, for values the program reports or compares in seconds.
double secondsFromDuration(Clock::Duration duration);

class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  WallTime wallNow() const override;
};

// A clock that moves only when told to. Both readings advance together; the
// wall time can also be set on its own to model a change of the system time.
// Safe to read from any thread.
class VirtualClock final : public Clock {
 public:
  // Starts at an uptime of 1000 s and at 2023-11-14T22:13:20Z.
  VirtualClock();
  VirtualClock(TimePoint start, WallTime wallStart);

  TimePoint now() const override;
  WallTime wallNow() const override;

  // Moves both readings forward; negative durations are ignored.
  void advance(Duration by);
  void setWallTime(WallTime wall);

 private:
  std::atomic<std::int64_t> monotonicNanos_;
  std::atomic<std::int64_t> wallNanos_;
};

}  // namespace kw
