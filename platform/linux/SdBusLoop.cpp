#include "platform/linux/SdBusLoop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace kw::platform {

namespace {

std::uint64_t monotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

int openBus(sd_bus** bus, const std::string& address, BusKind kind) {
  *bus = nullptr;
  if (address.empty()) return kind == BusKind::user ? sd_bus_open_user(bus) : sd_bus_open_system(bus);
  int r = sd_bus_new(bus);
  if (r >= 0) r = sd_bus_set_address(*bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(*bus, 1);
  if (r >= 0) r = sd_bus_start(*bus);
  if (r < 0 && *bus != nullptr) *bus = sd_bus_unref(*bus);
  return r;
}

bool serveUntilWoken(sd_bus* bus, int wake) {
  std::vector<sd_bus*> buses{bus};
  return serveUntilWoken(buses, wake);
}

bool serveUntilWoken(std::vector<sd_bus*>& buses, int wake) {
  for (;;) {
    // Every message that is already in is handled before the wait.
    bool busy = false;
    std::size_t live = 0;
    for (sd_bus*& bus : buses) {
      if (bus == nullptr) continue;
      const int r = sd_bus_process(bus, nullptr);
      if (r < 0) {
        bus = nullptr;
        continue;
      }
      ++live;
      busy = busy || r > 0;
    }
    if (live == 0) return false;
    if (busy) continue;
    std::vector<pollfd> fds;
    int timeout = -1;
    const std::uint64_t now = monotonicMicroseconds();
    for (sd_bus* bus : buses) {
      if (bus == nullptr) continue;
      fds.push_back({sd_bus_get_fd(bus), static_cast<short>(std::max(sd_bus_get_events(bus), 0)), 0});
      std::uint64_t until = 0;
      if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
        const int ms =
            until <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((until - now + 999) / 1000, 60000));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
    }
    fds.push_back({wake, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return false;
    if (fds.back().revents) return true;
  }
}

}  // namespace kw::platform
