// The lock and sleep gate of the application: the machine's lock, unlock,
// sleep and wake reach the gate on the main thread, which stops the screen
// observation while the user is away and lets it resume after.
#include "app/kelwick/NativeAppDelegate.h"
#include "store/NativeStore.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {

void NativeAppDelegate::installLifecycle() {
  deviceLifecycle_ = std::make_shared<NativeDeviceLifecycleGate>(
      executor_,
      [this] {
        if (store_) store_->suspendCapture();
      },
      [this]() -> Task<void> {
        if (store_) co_await store_->unlockCapture();
      });
  if (!options_.lifecycle) return;
  std::weak_ptr<NativeDeviceLifecycleGate> gate = deviceLifecycle_;
  Executor& main = executor_;
  options_.lifecycle->start([gate, &main](std::string_view raw) {
    const auto event = nativeDeviceLifecycleEvent(raw);
    if (!event) return;
    main.post([gate, event = *event] {
      if (const auto alive = gate.lock()) alive->receive(event);
    });
  });
}

void NativeAppDelegate::stopLifecycle() {
  if (options_.lifecycle) options_.lifecycle->stop();
  if (deviceLifecycle_) deviceLifecycle_->stop();
}

}  // namespace kw
