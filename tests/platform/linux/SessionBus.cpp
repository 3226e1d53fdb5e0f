#include "tests/platform/linux/SessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace kwtest {

namespace {

void check(int r, const char* what) {
  if (r < 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(-r));
}

// Reads what `fd` gives until a line feed, for at most `limitMs`.
std::string readLine(int fd, int limitMs) {
  std::string line;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, limitMs) <= 0) throw std::runtime_error("dbus-daemon did not start");
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) throw std::runtime_error("dbus-daemon ended");
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

SessionBus::SessionBus() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kw-bus-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  folder_ = pattern;

  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
  // It warns about limits it may not raise in a container; nothing to see.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string listen = "--address=unix:dir=" + folder_;
  const char* argv[] = {"dbus-daemon",       "--session",    "--nofork", "--nopidfile",
                        "--print-address=3", listen.c_str(), nullptr};
  const int spawned = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (spawned != 0) {
    ::close(pipe[0]);
    throw std::runtime_error("cannot start dbus-daemon");
  }
  try {
    address_ = readLine(pipe[0], 10000);
  } catch (...) {
    ::close(pipe[0]);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw;
  }
  ::close(pipe[0]);
}

SessionBus::~SessionBus() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

TestPlayer::TestPlayer(const std::string& address, std::string busName) : busName_(std::move(busName)) {
  check(sd_bus_new(&bus_), "sd_bus_new");
  check(sd_bus_set_address(bus_, address.c_str()), "sd_bus_set_address");
  check(sd_bus_set_bus_client(bus_, 1), "sd_bus_set_bus_client");
  check(sd_bus_start(bus_), "sd_bus_start");
  static const sd_bus_vtable table[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("PlaybackStatus", "s", &TestPlayer::readStatus, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
      SD_BUS_PROPERTY("Metadata", "a{sv}", &TestPlayer::readMetadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
      SD_BUS_VTABLE_END,
  };
  check(
      sd_bus_add_object_vtable(bus_, nullptr, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", table, this),
      "sd_bus_add_object_vtable");
}

TestPlayer::~TestPlayer() { quit(); }

void TestPlayer::claimName() { check(sd_bus_request_name(bus_, busName_.c_str(), 0), "sd_bus_request_name"); }

void TestPlayer::quit() {
  if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
}

void TestPlayer::announce(const std::vector<std::string>& properties) {
  std::vector<char*> names;
  for (const std::string& property : properties) names.push_back(const_cast<char*>(property.c_str()));
  names.push_back(nullptr);
  check(sd_bus_emit_properties_changed_strv(bus_, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                            names.data()),
        "sd_bus_emit_properties_changed");
  check(sd_bus_flush(bus_), "sd_bus_flush");
}

bool TestPlayer::pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const int r = sd_bus_process(bus_, nullptr);
    check(r, "sd_bus_process");
    if (r > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    check(sd_bus_wait(bus_, std::chrono::duration_cast<std::chrono::microseconds>(left).count()), "sd_bus_wait");
  }
  return true;
}

void TestPlayer::barrier(const std::vector<std::string>& skip) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  check(sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                           &error, &reply, ""),
        "ListNames");
  char** names = nullptr;
  check(sd_bus_message_read_strv(reply, &names), "ListNames reply");
  sd_bus_message_unref(reply);
  const std::string self = uniqueName();
  for (char** name = names; name && *name; ++name) {
    const std::string peer = *name;
    if (peer[0] == ':' && peer != self && std::find(skip.begin(), skip.end(), peer) == skip.end()) {
      sd_bus_message* pong = nullptr;
      check(sd_bus_call_method(bus_, peer.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping", &error, &pong, ""),
            "Ping");
      sd_bus_message_unref(pong);
    }
    std::free(*name);
  }
  std::free(names);
  sd_bus_error_free(&error);
}

std::string TestPlayer::uniqueName() const {
  const char* name = nullptr;
  check(sd_bus_get_unique_name(bus_, &name), "sd_bus_get_unique_name");
  return name;
}

int TestPlayer::readStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                           sd_bus_error*) {
  auto& player = *static_cast<TestPlayer*>(self);
  ++player.stateReads_;
  return sd_bus_message_append(reply, "s", player.status_.c_str());
}

int TestPlayer::readMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                             sd_bus_error*) {
  auto& player = *static_cast<TestPlayer*>(self);
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  if (!player.title_.empty()) {
    r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", player.title_.c_str());
    if (r < 0) return r;
  }
  if (!player.artists_.empty()) {
    r = sd_bus_message_open_container(reply, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(reply, "s", "xesam:artist");
    if (r >= 0) r = sd_bus_message_open_container(reply, 'v', "as");
    std::vector<char*> artists;
    for (const std::string& artist : player.artists_) artists.push_back(const_cast<char*>(artist.c_str()));
    artists.push_back(nullptr);
    if (r >= 0) r = sd_bus_message_append_strv(reply, artists.data());
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r < 0) return r;
  }
  // A member the source must skip.
  r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", static_cast<int64_t>(215000000));
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

}  // namespace kwtest
