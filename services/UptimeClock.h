#pragma once

namespace kw {

// The time source of the blocking waits of the process and single-instance
// services: system uptime in seconds, and a way to pause the calling thread.
// Tests give a virtual one; the program uses `systemUptimeClock()`.
class UptimeClock {
 public:
  virtual ~UptimeClock() = default;
  virtual double uptime() = 0;
  virtual void sleep(double seconds) = 0;
};

// The monotonic clock of the system; shared by the whole process.
UptimeClock& systemUptimeClock();

}  // namespace kw
