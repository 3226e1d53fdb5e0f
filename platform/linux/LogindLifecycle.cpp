#include "platform/linux/LogindLifecycle.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/SdBusLoop.h"

namespace kw::platform {

namespace {

constexpr const char* kManagerMatch =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

struct Context {
  const LogindLifecycle::Observer* observer;
};

int onPrepareForSleep(sd_bus_message* message, void* data, sd_bus_error*) {
  int sleeping = 0;
  if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
  (*static_cast<Context*>(data)->observer)(sleeping ? "suspend" : "resume");
  return 0;
}

int onSessionSignal(sd_bus_message* message, void* data, sd_bus_error*) {
  const char* member = sd_bus_message_get_member(message);
  if (member == nullptr) return 0;
  if (std::strcmp(member, "Lock") == 0) (*static_cast<Context*>(data)->observer)("lock-screen");
  if (std::strcmp(member, "Unlock") == 0) (*static_cast<Context*>(data)->observer)("unlock-screen");
  return 0;
}

// PropertiesChanged("org.freedesktop.login1.Session", {..., "LockedHint": b}, [...]).
int onSessionProperties(sd_bus_message* message, void* data, sd_bus_error*) {
  const char* interface = nullptr;
  if (sd_bus_message_read(message, "s", &interface) < 0 || interface == nullptr ||
      std::strcmp(interface, "org.freedesktop.login1.Session") != 0) {
    return 0;
  }
  if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) < 0) return 0;
    if (name != nullptr && std::strcmp(name, "LockedHint") == 0) {
      int locked = 0;
      if (sd_bus_message_read(message, "v", "b", &locked) < 0) return 0;
      (*static_cast<Context*>(data)->observer)(locked ? "lock-screen" : "unlock-screen");
    } else if (sd_bus_message_skip(message, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(message) < 0) return 0;
  }
  return 0;
}

}  // namespace

LogindLifecycle::LogindLifecycle(std::string address, std::optional<std::string> sessionId)
    : address_(std::move(address)), sessionId_(std::move(sessionId)) {
  if (!sessionId_) {
    if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') sessionId_ = id;
  }
}

LogindLifecycle::~LogindLifecycle() { stop(); }

void LogindLifecycle::start(Observer observer) {
  if (thread_.joinable() || !observer) return;
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    setState(State::failed);
    return;
  }
  observer_ = std::move(observer);
  setState(State::connecting);
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), "kw-logind");
}

void LogindLifecycle::stop() {
  if (!thread_.joinable()) return;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
  thread_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
  wake_[0] = wake_[1] = -1;
  setState(State::idle);
}

bool LogindLifecycle::waitUntilSubscribed(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [this] { return state_ != State::connecting; });
  return state_ == State::subscribed;
}

void LogindLifecycle::setState(State state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  changed_.notify_all();
}

void LogindLifecycle::run() {
  sd_bus* bus = nullptr;
  int r = openBus(&bus, address_, BusKind::system);
  Context context{&observer_};
  if (r >= 0) r = sd_bus_add_match(bus, nullptr, kManagerMatch, onPrepareForSleep, &context);
  if (r >= 0 && sessionId_) {
    // The session's object path as logind escapes the id.
    char* path = nullptr;
    r = sd_bus_path_encode("/org/freedesktop/login1/session", sessionId_->c_str(), &path);
    if (r >= 0) {
      const std::string session = path;
      std::free(path);
      const std::string signals = "type='signal',sender='org.freedesktop.login1',path='" + session +
                                  "',interface='org.freedesktop.login1.Session'";
      const std::string properties = "type='signal',sender='org.freedesktop.login1',path='" + session +
                                     "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'";
      r = sd_bus_add_match(bus, nullptr, signals.c_str(), onSessionSignal, &context);
      if (r >= 0) r = sd_bus_add_match(bus, nullptr, properties.c_str(), onSessionProperties, &context);
    }
  }
  if (r < 0) {
    if (bus) sd_bus_flush_close_unref(bus);
    setState(State::failed);
    return;
  }
  setState(State::subscribed);
  serveUntilWoken(bus, wake_[0]);
  sd_bus_flush_close_unref(bus);
}

}  // namespace kw::platform
