// The lock and sleep gate of the application: the device host hands the
// machine's lock, unlock, sleep and wake to the gate on the main thread,
// which stops the screen observation while the user is away and lets it
// resume after.
#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppStage.h"
#include "store/NativeStore.h"
#include "support/log/NativeRuntimeLog.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {

namespace {

// Outside the coroutine above: g++ 12 cannot build an object of literal
// keys inside one.
JSONValue::Object lifecycleFields() { return {{"stage", "lifecycle"}}; }

}  // namespace

void NativeAppDelegate::installLifecycle() {
  deviceLifecycle_ = std::make_shared<NativeDeviceLifecycleGate>(
      executor_,
      [this] {
        if (!store_) return;
        store_->suspendCapture();
        store_->diagnostics->write("info", "capture.suspended", lifecycleFields());
      },
      [this]() -> Task<void> {
        if (!store_) co_return;
        co_await store_->unlockCapture();
        if (store_) store_->diagnostics->write("info", "capture.resumed", lifecycleFields());
      });
  if (!devices_) return;
  std::weak_ptr<NativeDeviceLifecycleGate> gate = deviceLifecycle_;
  devices_->onLifecycle = [gate](NativeDeviceLifecycleEvent event) {
    if (const auto alive = gate.lock()) alive->receive(event);
  };
}

void NativeAppDelegate::stopLifecycle() {
  if (devices_) devices_->stop();
  if (deviceLifecycle_) deviceLifecycle_->stop();
}

// Before the stage has its input state, or without one, the user counts as
// active now.
double NativeAppDelegate::StageInput::lastKeyDownUptime() const {
  const platform::InputState* input = delegate->stage() ? delegate->stage()->input() : nullptr;
  return input ? input->lastKeyDownUptime() : Clock::system().uptimeSeconds();
}

double NativeAppDelegate::StageInput::lastInputUptime() const {
  const platform::InputState* input = delegate->stage() ? delegate->stage()->input() : nullptr;
  return input ? input->lastInputUptime() : Clock::system().uptimeSeconds();
}

}  // namespace kw
