// Lock and sleep reach the device host's hook from stand-ins for logind and
// the screen savers, each on a private bus of the test's own: one named by
// DBUS_SYSTEM_BUS_ADDRESS, one by DBUS_SESSION_BUS_ADDRESS.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/devicehost/NativeDevices.h"
#include "platform/linux/LogindLifecycle.h"
#include "support/async/ManualExecutor.h"
#include "tests/platform/linux/SessionBus.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Event = NativeDeviceLifecycleEvent;

void check(int r) {
  if (r < 0) throw std::runtime_error("sd-bus failed");
}

// A connection that may own a well-known name, answer logind's
// GetSessionByPID for this process, and send what its owner would.
class Peer {
 public:
  Peer(const std::string& address, const char* name) {
    check(sd_bus_new(&bus_));
    check(sd_bus_set_address(bus_, address.c_str()));
    check(sd_bus_set_bus_client(bus_, 1));
    check(sd_bus_start(bus_));
    if (name != nullptr) check(sd_bus_request_name(bus_, name, 0));
  }
  ~Peer() {
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
  }

  void serveSessions(std::string sessionPath) {
    session_ = std::move(sessionPath);
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSessionByPID", "u", "o", &Peer::sessionByPid, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    check(sd_bus_add_object_vtable(bus_, &slot_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", vtable,
                                   this));
  }
  // Answers calls until `done` holds (at most ten seconds).
  bool serveUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      if (done()) return true;
      sd_bus_wait(bus_, 10000);
    }
    return false;
  }

  void signal(const char* path, const char* interface, const char* member, const char* types, int value) {
    if (types[0] == '\0') {
      check(sd_bus_emit_signal(bus_, path, interface, member, ""));
    } else {
      check(sd_bus_emit_signal(bus_, path, interface, member, types, value));
    }
    sd_bus_flush(bus_);
  }

  int asked = 0;

 private:
  static int sessionByPid(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<Peer*>(data);
    std::uint32_t pid = 0;
    check(sd_bus_message_read(message, "u", &pid));
    ++self->asked;
    // Only this process has a session here.
    if (pid != static_cast<std::uint32_t>(::getpid())) {
      return sd_bus_reply_method_errorf(message, "org.freedesktop.login1.NoSessionForPID", "no session");
    }
    return sd_bus_reply_method_return(message, "o", self->session_.c_str());
  }

  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::string session_;
};

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LifecycleBuses, LogindAndTheScreenSaversReachTheHookInOrderAndNothingAfterStop) {
  kwtest::SessionBus systemBus;
  kwtest::SessionBus sessionBus;
  ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address());
  ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", sessionBus.address());
  const char* sessionPath = "/org/freedesktop/login1/session/_37";

  Peer logind(systemBus.address(), "org.freedesktop.login1");
  logind.serveSessions(sessionPath);
  platform::LogindLifecycle lifecycle;  // the buses the environment names

  ManualExecutor main;
  NativeDevicesPlatform machine;
  machine.lifecycle = &lifecycle;
  NativeDevices devices(main, main, {}, machine);
  std::vector<Event> seen;
  devices.onLifecycle = [&](Event event) { seen.push_back(event); };
  ASSERT_TRUE(logind.serveUntil([&] { return lifecycle.waitUntilSubscribed(0ms); }));
  EXPECT_EQ(logind.asked, 1);

  Peer freedesktop(sessionBus.address(), "org.freedesktop.ScreenSaver");
  Peer gnome(sessionBus.address(), "org.gnome.ScreenSaver");
  Peer impostor(sessionBus.address(), nullptr);
  Peer otherSession(systemBus.address(), nullptr);

  const struct {
    Peer& peer;
    const char* path;
    const char* interface;
    const char* member;
    const char* types;
    int value;
    std::optional<Event> event;
  } steps[] = {
      // Not the screen saver's owner, and not logind: ignored.
      {impostor, "/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "b", 1, std::nullopt},
      {otherSession, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1,
       std::nullopt},
      {freedesktop, "/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "b", 1, Event::lockScreen},
      // The same lock told by logind too: reported again.
      {logind, sessionPath, "org.freedesktop.login1.Session", "Lock", "", 0, Event::lockScreen},
      {logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1,
       Event::suspend},
      {logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 0, Event::resume},
      {logind, "/org/freedesktop/login1/session/_38", "org.freedesktop.login1.Session", "Unlock", "", 0,
       std::nullopt},
      {gnome, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", "b", 0, Event::unlockScreen},
  };
  std::vector<Event> expected;
  for (const auto& step : steps) {
    step.peer.signal(step.path, step.interface, step.member, step.types, step.value);
    if (!step.event) continue;
    // One at a time: the two buses do not order their signals among
    // themselves.
    expected.push_back(*step.event);
    ASSERT_TRUE(main.runUntil([&] { return seen.size() >= expected.size(); }, 10s)) << step.member;
  }
  EXPECT_EQ(seen, expected);

  devices.stop();
  freedesktop.signal("/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", "b", 1);
  logind.signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1);
  main.runUntilIdle();
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace kw
