// Lock and sleep from a stand-in for logind on a bus of the test's own.
#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/LogindLifecycle.h"
#include "tests/platform/linux/SessionBus.h"

namespace {

using namespace std::chrono_literals;

// A connection to the test bus that sends what logind would.
class Sender {
 public:
  Sender(const std::string& address, const char* name) {
    check(sd_bus_new(&bus_));
    check(sd_bus_set_address(bus_, address.c_str()));
    check(sd_bus_set_bus_client(bus_, 1));
    check(sd_bus_start(bus_));
    if (name != nullptr) check(sd_bus_request_name(bus_, name, 0));
  }
  ~Sender() { sd_bus_flush_close_unref(bus_); }

  void sleep(bool going) {
    check(sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                             going ? 1 : 0));
    sd_bus_flush(bus_);
  }
  void session(const std::string& id, const char* member) {
    check(sd_bus_emit_signal(bus_, path(id).c_str(), "org.freedesktop.login1.Session", member, ""));
    sd_bus_flush(bus_);
  }
  // PropertiesChanged with another property before LockedHint.
  void lockedHint(const std::string& id, bool locked) {
    sd_bus_message* message = nullptr;
    check(sd_bus_message_new_signal(bus_, &message, path(id).c_str(), "org.freedesktop.DBus.Properties",
                                    "PropertiesChanged"));
    check(sd_bus_message_append(message, "s", "org.freedesktop.login1.Session"));
    check(sd_bus_message_append(message, "a{sv}", 2, "IdleHint", "b", 1, "LockedHint", "b", locked ? 1 : 0));
    check(sd_bus_message_append(message, "as", 0));
    check(sd_bus_send(bus_, message, nullptr));
    sd_bus_message_unref(message);
    sd_bus_flush(bus_);
  }

 private:
  static void check(int r) {
    if (r < 0) throw std::runtime_error("sd-bus failed");
  }
  static std::string path(const std::string& id) {
    char* encoded = nullptr;
    check(sd_bus_path_encode("/org/freedesktop/login1/session", id.c_str(), &encoded));
    std::string result = encoded;
    free(encoded);
    return result;
  }
  sd_bus* bus_ = nullptr;
};

class Events {
 public:
  void add(std::string_view event) {
    std::lock_guard lock(mutex_);
    seen_.emplace_back(event);
    changed_.notify_all();
  }
  std::vector<std::string> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

TEST(LogindLifecycle, ReportsSleepAndThisSessionsLockOnly) {
  kwtest::SessionBus bus;
  Events events;
  // A session id that logind escapes in its object path.
  kw::platform::LogindLifecycle lifecycle(bus.address(), std::string("c2-x"), bus.address());
  lifecycle.start([&](std::string_view event) { events.add(event); });
  ASSERT_TRUE(lifecycle.waitUntilSubscribed(10s));

  Sender impostor(bus.address(), nullptr);
  impostor.sleep(true);  // not logind: ignored
  Sender logind(bus.address(), "org.freedesktop.login1");
  logind.session("c9", "Lock");  // another user's session
  logind.sleep(true);
  logind.sleep(false);
  logind.session("c2-x", "Lock");
  logind.session("c2-x", "Unlock");
  logind.lockedHint("c2-x", true);
  logind.lockedHint("c2-x", false);
  EXPECT_EQ(events.waitFor(6), (std::vector<std::string>{"suspend", "resume", "lock-screen", "unlock-screen",
                                                         "lock-screen", "unlock-screen"}));

  // Stopped, it reports nothing more.
  lifecycle.stop();
  logind.sleep(true);
  EXPECT_EQ(events.waitFor(6).size(), 6u);
}

TEST(LogindLifecycle, WithoutABusNothingIsReported) {
  kw::platform::LogindLifecycle lifecycle("unix:path=/nonexistent/bus", std::string("1"), "unix:path=/nonexistent/bus");
  lifecycle.start([](std::string_view) { FAIL(); });
  EXPECT_FALSE(lifecycle.waitUntilSubscribed(10s));
  lifecycle.stop();
}

}  // namespace
