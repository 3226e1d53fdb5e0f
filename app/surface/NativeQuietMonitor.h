#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "character/render/NativePetGeometry.h"
#include "platform/DeviceUse.h"
#include "platform/WindowSource.h"
#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the quiet monitor needs of the central store: its settings document
// and the merge of one sample into the published quiet state.
class NativeQuietSignalSink {
 public:
  virtual ~NativeQuietSignalSink() = default;
  virtual const kw::JSONValue& settings() const = 0;
  virtual void updateQuietSignals(const std::set<std::string>& reasons) = 0;
};

// Whether a device is in use, asked off the main thread because the answer
// can take a while (a scan of every process's descriptors, a round trip to
// the sound server). At most one probe is queued or running; `inUse` is the
// answer of the last probe that finished while active, so a change shows
// one or two samples later. Safe from any thread.
class NativeInUseProbe {
 public:
  // `check` runs on `queue`, which must outlive the probe's last queued run;
  // `release`, when given, runs there after `stop()` to drop what the checks
  // kept.
  NativeInUseProbe(kw::Executor& queue, std::function<bool()> check, std::function<void()> release = {});
  // Asks `device` on `queue` and releases it there on `stop()`.
  NativeInUseProbe(kw::Executor& queue, std::shared_ptr<kw::platform::DeviceUse> device);
  void activate();
  // Queues a probe unless inactive or one is in flight; returns at once.
  void refresh();
  // Inactive and not in use; a probe still running leaves it so.
  void stop();
  bool inUse() const;

 private:
  struct State {
    std::mutex lock;
    bool active = false;
    bool inFlight = false;
    bool inUse = false;
  };
  kw::Executor& queue_;
  std::function<bool()> check_;
  std::function<void()> release_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Samples the automatic quiet reasons every 3 seconds and hands each sample
// to the store: another program's full-screen window, the microphone in use
// while this program does not record, a camera in use. Main thread only.
class NativeQuietMonitor {
 public:
  struct Inputs {
    NativeQuietSignalSink& store;
    std::function<bool()> isRecording;  // this program's own recorder
    kw::platform::WindowSource& windows;
    std::int32_t ownPID;
    kw::Executor& mainExecutor;
    std::unique_ptr<NativeInUseProbe> microphone;
    std::unique_ptr<NativeInUseProbe> camera;
  };

  explicit NativeQuietMonitor(Inputs inputs);
  ~NativeQuietMonitor();
  NativeQuietMonitor(const NativeQuietMonitor&) = delete;
  NativeQuietMonitor& operator=(const NativeQuietMonitor&) = delete;

  // Activates the probes, samples at once and then every 3 seconds.
  void start();
  void stop();
  // One sample.
  void poll();

  // True when the window covers at least one display, within one point on
  // every side. Rectangles in global display coordinates.
  static bool coversDisplay(const NativeRect& window, const std::vector<NativeRect>& displays);

 private:
  bool fullScreenWindowOfAnotherProgram();

  NativeQuietSignalSink& store_;
  std::function<bool()> isRecording_;
  kw::platform::WindowSource& windows_;
  std::int32_t ownPID_;
  kw::Executor& mainExecutor_;
  std::unique_ptr<NativeInUseProbe> microphone_;
  std::unique_ptr<NativeInUseProbe> camera_;
  std::optional<kw::TaskHandle<void>> timer_;
};

}  // namespace kw
