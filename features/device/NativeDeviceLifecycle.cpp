#include "features/device/NativeDeviceLifecycle.h"

#include "support/async/Cancellation.h"

namespace kw {

std::optional<NativeDeviceLifecycleEvent> nativeDeviceLifecycleEvent(std::string_view raw) {
  if (raw == "lock-screen") return NativeDeviceLifecycleEvent::lockScreen;
  if (raw == "unlock-screen") return NativeDeviceLifecycleEvent::unlockScreen;
  if (raw == "suspend") return NativeDeviceLifecycleEvent::suspend;
  if (raw == "resume") return NativeDeviceLifecycleEvent::resume;
  return std::nullopt;
}

NativeDeviceLifecycleGate::NativeDeviceLifecycleGate(Executor& main, std::function<void()> onBlocked,
                                                     std::function<Task<void>()> onResume)
    : main_(main), onBlocked_(std::move(onBlocked)), onResume_(std::move(onResume)) {}

NativeDeviceLifecycleGate::~NativeDeviceLifecycleGate() {
  *alive_ = false;
  if (resumeTask_) resumeTask_->cancel();
}

void NativeDeviceLifecycleGate::receive(NativeDeviceLifecycleEvent event) {
  if (stopped_) return;
  switch (event) {
    case NativeDeviceLifecycleEvent::lockScreen:
      locked_ = true;
      break;
    case NativeDeviceLifecycleEvent::unlockScreen:
      locked_ = false;
      break;
    case NativeDeviceLifecycleEvent::suspend:
      suspended_ = true;
      break;
    case NativeDeviceLifecycleEvent::resume:
      suspended_ = false;
      break;
  }
  revision_ += 1;
  if (resumeTask_) resumeTask_->cancel();
  resumeTask_.reset();
  if (locked_ || suspended_) {
    if (onBlocked_) onBlocked_();
    return;
  }
  resumeTask_ = spawn(main_, resumeAfter(alive_, revision_));
}

Task<void> NativeDeviceLifecycleGate::resumeAfter(std::shared_ptr<bool> alive, std::uint64_t revision) {
  // Runs one turn later: an event, a stop or the gate's end in between
  // overtakes it. `alive` is looked at before anything of the gate.
  if (!*alive) co_return;
  const bool cancelled = co_await isCancelled();
  if (cancelled) co_return;
  if (stopped_ || revision != revision_ || locked_ || suspended_ || !onResume_) co_return;
  co_await onResume_();
}

void NativeDeviceLifecycleGate::stop() {
  stopped_ = true;
  revision_ += 1;
  if (resumeTask_) resumeTask_->cancel();
  resumeTask_.reset();
}

}  // namespace kw
