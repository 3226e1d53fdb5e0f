#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "services/SharedEngineProcess.h"
#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"

namespace kw {

// The one road out of the program. Every quit request (menu, "app.quit",
// "app.relaunch", a forwarded quit, SIGTERM or SIGINT) comes here; the
// first starts one cleanup bounded by a deadline 5 seconds ahead: the
// store gets until then to finish what it holds, then the owned helper
// processes are polled every 20 ms until they have all exited or the
// deadline passes, when their lifelines are closed. Every request then
// gets exactly one answer, 50 ms apart; a refusal by the store answers
// them all false and the program keeps running.
//
// Runs on the main executor. Answers are posted to it, so they are
// delivered from nested event loops too.
class NativeQuitController {
 public:
  enum class Reply { terminateNow, terminateLater };

  struct Hooks {
    // Stops what must not run during the cleanup: timers, tasks, the
    // character (hidden) and speech.
    std::function<void()> stopActivity;
    // The store's preparation until the deadline; true when it may quit.
    // Absent: nothing to prepare.
    std::function<Task<bool>(Clock::TimePoint deadline)> prepare;
    // After a refusal: the character and the tray as they were, the timers
    // running again.
    std::function<void()> restoreAfterRefusal;
    // After the store agreed: analytics ends, devices and the store stop.
    std::function<void()> stopServices;
    // The answer to one request: true leaves the event loop.
    std::function<void(bool)> reply;
    std::function<void(std::string_view)> phase;
    // One diagnostic line (written to standard error by the program).
    std::function<void(std::string_view)> diagnostic;
    std::function<std::vector<std::shared_ptr<SharedEngineProcess>>()> liveOwners = [] {
      return SharedEngineProcess::liveOwners();
    };
  };

  static constexpr Clock::Duration deadline = std::chrono::seconds(5);
  static constexpr Clock::Duration pollInterval = std::chrono::milliseconds(20);
  static constexpr Clock::Duration replyInterval = std::chrono::milliseconds(50);

  NativeQuitController(Executor& main, Hooks hooks);
  ~NativeQuitController();
  NativeQuitController(const NativeQuitController&) = delete;
  NativeQuitController& operator=(const NativeQuitController&) = delete;

  // A termination request. Later means an answer will come through
  // `reply`.
  Reply request();

  bool stopping() const noexcept { return stopping_; }
  bool finished() const noexcept { return finished_; }
  std::int64_t repliesPending() const noexcept { return repliesPending_; }

 private:
  Task<void> cleanup(std::vector<std::shared_ptr<SharedEngineProcess>> first, Clock::TimePoint until);
  Task<bool> reap(std::vector<std::shared_ptr<SharedEngineProcess>> helpers, Clock::TimePoint until);
  Task<void> deliver(bool answer);
  void line(std::string_view text) const;

  Executor& main_;
  Hooks hooks_;
  bool stopping_ = false;
  bool finished_ = false;
  std::int64_t repliesPending_ = 0;
  std::optional<TaskHandle<void>> cleanupTask_;
};

}  // namespace kw
