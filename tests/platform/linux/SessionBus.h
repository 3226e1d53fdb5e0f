#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kwtest {

// A D-Bus session bus of the test's own: a dbus-daemon started in a
// temporary folder and stopped with the fixture, so that no test touches the
// user's session.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
};

// A music player on that bus, played by the test on the test's thread: it
// serves the MPRIS Player properties and sends their changes. Its own bus
// messages are handled only inside pump() and the calls below.
class TestPlayer {
 public:
  TestPlayer(const std::string& address, std::string busName);
  ~TestPlayer();
  TestPlayer(const TestPlayer&) = delete;
  TestPlayer& operator=(const TestPlayer&) = delete;

  // Takes the bus name (the player starts or shows up).
  void claimName();
  // Closes the connection, and with it the name (the player quits).
  void quit();

  // Sets the properties without telling anyone.
  void setStatus(std::string status) { status_ = std::move(status); }
  void setTrack(std::string title, std::vector<std::string> artists) {
    title_ = std::move(title);
    artists_ = std::move(artists);
  }
  // Sends PropertiesChanged with the named properties' current values
  // ("PlaybackStatus", "Metadata").
  void announce(const std::vector<std::string>& properties);

  // Handles this connection's messages until `done` holds, waiting for new
  // ones at most `limit` in all; whether `done` held.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Every other connection on the bus that is not a test player has handled
  // what this player sent before: a Ping answered by each comes after it.
  void barrier(const std::vector<std::string>& skip);

  // How often the player's state was read over the bus.
  int stateReads() const { return stateReads_; }
  std::string uniqueName() const;

 private:
  static int readStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                        sd_bus_error*);
  static int readMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                          sd_bus_error*);

  sd_bus* bus_ = nullptr;
  std::string busName_;
  std::string status_ = "Stopped";
  std::string title_;
  std::vector<std::string> artists_;
  int stateReads_ = 0;
};

}  // namespace kwtest
