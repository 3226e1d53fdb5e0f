#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"

namespace kw {

// What the machine tells about its own availability.
enum class NativeDeviceLifecycleEvent { lockScreen, unlockScreen, suspend, resume };

// "lock-screen", "unlock-screen", "suspend", "resume"; none for any other
// text.
std::optional<NativeDeviceLifecycleEvent> nativeDeviceLifecycleEvent(std::string_view raw);

// Turns lock, unlock, sleep and wake into two reactions: `onBlocked` runs at
// once on every event that leaves the machine locked or asleep (also when
// it already was); `onResume` runs in a task once it is neither, unless a
// later event or stop() overtakes that task first. Main thread only.
class NativeDeviceLifecycleGate {
 public:
  NativeDeviceLifecycleGate(Executor& main, std::function<void()> onBlocked, std::function<Task<void>()> onResume);
  ~NativeDeviceLifecycleGate();
  NativeDeviceLifecycleGate(const NativeDeviceLifecycleGate&) = delete;
  NativeDeviceLifecycleGate& operator=(const NativeDeviceLifecycleGate&) = delete;

  void receive(NativeDeviceLifecycleEvent event);
  // Ends the gate for good: every later event is ignored.
  void stop();

  bool locked() const { return locked_; }
  bool suspended() const { return suspended_; }

 private:
  Task<void> resumeAfter(std::shared_ptr<bool> alive, std::uint64_t revision);

  Executor& main_;
  std::function<void()> onBlocked_;
  std::function<Task<void>()> onResume_;
  bool locked_ = false;
  bool suspended_ = false;
  bool stopped_ = false;
  std::uint64_t revision_ = 0;
  std::optional<TaskHandle<void>> resumeTask_;
  // Read by a resume task after it is scheduled: the gate may be gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kw
