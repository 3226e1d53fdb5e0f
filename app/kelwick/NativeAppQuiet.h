#pragma once

#include <functional>
#include <memory>

#include "app/surface/NativeQuietMonitor.h"
#include "support/async/SerialQueue.h"

namespace kw {

class NativeStore;

// The store as the quiet monitor sees it: the published settings document
// and the merge of one sample into the published quiet state.
class NativeStoreQuietSignals final : public NativeQuietSignalSink {
 public:
  explicit NativeStoreQuietSignals(NativeStore& store) : store_(store) {}
  const JSONValue& settings() const override;
  void updateQuietSignals(const std::set<std::string>& reasons) override;

 private:
  NativeStore& store_;
};

// The running program's quiet monitor with the devices it samples: the
// sound server's default source and the video capture nodes, each asked on
// a queue of its own, beside the desktop's window list it is given. Destroying
// it stops the monitor and then waits for the checks already queued, so
// none of them runs after its owner is gone.
class NativeAppQuiet {
 public:
  // `isRecording` tells whether this program's own recorder records.
  // `windows` is the desktop's window list, which must outlive this.
  NativeAppQuiet(NativeStore& store, platform::WindowSource& windows, Executor& mainExecutor,
                 std::function<bool()> isRecording);
  ~NativeAppQuiet();
  NativeAppQuiet(const NativeAppQuiet&) = delete;
  NativeAppQuiet& operator=(const NativeAppQuiet&) = delete;

  NativeQuietMonitor& monitor() { return *monitor_; }

 private:
  // Declared before the monitor: its probes post to them until it stops.
  SerialQueue microphoneQueue_{"kelwick.quiet.microphone"};
  SerialQueue cameraQueue_{"kelwick.quiet.camera"};
  NativeStoreQuietSignals store_;
  std::unique_ptr<NativeQuietMonitor> monitor_;
};

}  // namespace kw
