#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Lifecycle.h"

namespace kw::platform {

// Lock and sleep from systemd-logind on the system bus and from the screen
// saver on the session bus: the manager's PrepareForSleep(true/false) is
// "suspend"/"resume"; this login session's Lock and Unlock requests and its
// LockedHint property (set by the screen locker itself) are
// "lock-screen"/"unlock-screen", and so is ActiveChanged(true/false) of
// org.freedesktop.ScreenSaver or org.gnome.ScreenSaver. Only the owners of
// those names are listened to; other sessions' signals are not this user's
// screen and are ignored. The session is the one logind names for this
// process (GetSessionByPID), else $XDG_SESSION_ID. One lock told by two
// sources is reported twice. Without either bus, that bus's events are not
// reported. Both buses are served on one thread while started.
class LogindLifecycle final : public Lifecycle {
 public:
  // `address`: a D-Bus address, empty for the system bus. `sessionId`: the
  // login session to follow; none: the one logind gives for this process.
  // `sessionBusAddress`: the screen saver's bus; none: the user's session
  // bus.
  explicit LogindLifecycle(std::string address = {}, std::optional<std::string> sessionId = std::nullopt,
                           std::optional<std::string> sessionBusAddress = std::nullopt);
  ~LogindLifecycle() override;
  LogindLifecycle(const LogindLifecycle&) = delete;
  LogindLifecycle& operator=(const LogindLifecycle&) = delete;

  void start(Observer observer) override;
  void stop() override;

  // Waits at most `limit` until the signals are followed; false when
  // neither bus could be reached. For callers that must not miss the first
  // one.
  bool waitUntilSubscribed(std::chrono::milliseconds limit);

 private:
  enum class State { idle, connecting, subscribed, failed };
  void run();
  void setState(State state);

  std::string address_;
  std::optional<std::string> sessionId_;
  std::optional<std::string> sessionBusAddress_;
  Observer observer_;
  std::thread thread_;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::idle;
};

}  // namespace kw::platform
