#include "platform/linux/LogindLifecycle.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// ActiveChanged(b) of a screen saver.
int onScreenSaver(sd_bus_message* message, void* data, sd_bus_error*) {
  int active = 0;
  if (sd_bus_message_read(message, "b", &active) < 0) return 0;
  (*static_cast<Context*>(data)->observer)(active ? "lock-screen" : "unlock-screen");
  return 0;
}

// The object path of this process's login session, as logind names it;
// none when logind does not answer.
std::optional<std::string> sessionOfThisProcess(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::optional<std::string> path;
  if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "GetSessionByPID", &error, &reply, "u", static_cast<std::uint32_t>(::getpid())) >= 0) {
    const char* object = nullptr;
    if (sd_bus_message_read(reply, "o", &object) >= 0 && object != nullptr) path = object;
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return path;
}

std::optional<std::string> sessionPath(const std::string& id) {
  char* path = nullptr;
  if (sd_bus_path_encode("/org/freedesktop/login1/session", id.c_str(), &path) < 0) return std::nullopt;
  std::string session = path;
  std::free(path);
  return session;
}

int followSession(sd_bus* bus, const std::string& session, Context* context) {
  const std::string signals = "type='signal',sender='org.freedesktop.login1',path='" + session +
                              "',interface='org.freedesktop.login1.Session'";
  const std::string properties = "type='signal',sender='org.freedesktop.login1',path='" + session +
                                 "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'";
  int r = sd_bus_add_match(bus, nullptr, signals.c_str(), onSessionSignal, context);
  if (r >= 0) r = sd_bus_add_match(bus, nullptr, properties.c_str(), onSessionProperties, context);
  return r;
}

int followScreenSavers(sd_bus* bus, Context* context) {
  int r = 0;
  for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
    const std::string match = std::string("type='signal',sender='") + name + "',interface='" + name +
                              "',member='ActiveChanged'";
    r = sd_bus_add_match(bus, nullptr, match.c_str(), onScreenSaver, context);
    if (r < 0) break;
  }
  return r;
}

}  // namespace

LogindLifecycle::LogindLifecycle(std::string address, std::optional<std::string> sessionId,
                                 std::optional<std::string> sessionBusAddress)
    : address_(std::move(address)), sessionId_(std::move(sessionId)), sessionBusAddress_(std::move(sessionBusAddress)) {}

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
  Context context{&observer_};
  sd_bus* system = nullptr;
  int r = openBus(&system, address_, BusKind::system);
  if (r >= 0) r = sd_bus_add_match(system, nullptr, kManagerMatch, onPrepareForSleep, &context);
  if (r >= 0) {
    std::optional<std::string> session;
    if (sessionId_) {
      session = sessionPath(*sessionId_);
    } else {
      session = sessionOfThisProcess(system);
      const char* id = std::getenv("XDG_SESSION_ID");
      if (!session && id != nullptr && *id != '\0') session = sessionPath(id);
    }
    if (session) r = followSession(system, *session, &context);
  }
  if (r < 0 && system != nullptr) system = sd_bus_flush_close_unref(system);

  sd_bus* user = nullptr;
  r = openBus(&user, sessionBusAddress_.value_or(std::string()), BusKind::user);
  if (r >= 0) r = followScreenSavers(user, &context);
  if (r < 0 && user != nullptr) user = sd_bus_flush_close_unref(user);

  if (system == nullptr && user == nullptr) {
    setState(State::failed);
    return;
  }
  setState(State::subscribed);
  std::vector<sd_bus*> buses{system, user};
  serveUntilWoken(buses, wake_[0]);
  if (system != nullptr) sd_bus_flush_close_unref(system);
  if (user != nullptr) sd_bus_flush_close_unref(user);
}

}  // namespace kw::platform
