#include "services/UptimeClock.h"

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "support/base/Numeric.h"

namespace kw {

namespace {

class SystemUptimeClock final : public UptimeClock {
 public:
  double uptime() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  void sleep(double seconds) override {
    const std::int64_t nanos = clampedInt64(seconds * 1e9, 0, std::numeric_limits<std::int64_t>::max());
    if (nanos == 0) return;
    timespec pause{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

UptimeClock& systemUptimeClock() {
  static SystemUptimeClock clock;
  return clock;
}

}  // namespace kw
