#include "app/kelwick/NativeAppQuiet.h"

#include <unistd.h>

#include "platform/linux/PulseSourceUse.h"
#include "platform/linux/VideoNodeUse.h"
#include "store/NativeStore.h"

namespace kw {

const JSONValue& NativeStoreQuietSignals::settings() const { return store_.settings.get(); }

void NativeStoreQuietSignals::updateQuietSignals(const std::set<std::string>& reasons) {
  store_.updateQuietSignals(reasons);
}

NativeAppQuiet::NativeAppQuiet(NativeStore& store, platform::WindowSource& windows, Executor& mainExecutor,
                               std::function<bool()> isRecording)
    : store_(store) {
  monitor_ = std::make_unique<NativeQuietMonitor>(NativeQuietMonitor::Inputs{
      .store = store_,
      .isRecording = std::move(isRecording),
      .windows = windows,
      .ownPID = static_cast<std::int32_t>(::getpid()),
      .mainExecutor = mainExecutor,
      .microphone =
          std::make_unique<NativeInUseProbe>(microphoneQueue_, std::make_shared<platform::PulseSourceUse>()),
      .camera = std::make_unique<NativeInUseProbe>(cameraQueue_, std::make_shared<platform::VideoNodeUse>()),
  });
}

NativeAppQuiet::~NativeAppQuiet() {
  // Stopping queues the release of what the checks keep (the sound server's
  // connection); the queues' own ends then run it and whatever check is
  // still queued before this returns.
  monitor_.reset();
}

}  // namespace kw
