#include "app/surface/NativeQuietMonitor.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/async/Repeat.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

namespace {

NativeRect rectOf(const kw::platform::ScreenRect& r) { return {r.x, r.y, r.width, r.height}; }

// The edges of a rectangle whose width or height may be negative.
struct Edges {
  double minX, minY, maxX, maxY;
};

Edges edgesOf(const NativeRect& r) {
  return {std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), std::max(r.x, r.x + r.width),
          std::max(r.y, r.y + r.height)};
}

}  // namespace

NativeInUseProbe::NativeInUseProbe(kw::Executor& queue, std::function<bool()> check, std::function<void()> release)
    : queue_(queue), check_(std::move(check)), release_(std::move(release)) {}

NativeInUseProbe::NativeInUseProbe(kw::Executor& queue, std::shared_ptr<kw::platform::DeviceUse> device)
    : NativeInUseProbe(
          queue, [device] { return device->inUse(); }, [device] { device->release(); }) {}

void NativeInUseProbe::activate() {
  std::lock_guard guard(state_->lock);
  state_->active = true;
}

void NativeInUseProbe::refresh() {
  {
    std::lock_guard guard(state_->lock);
    if (!state_->active || state_->inFlight) return;
    state_->inFlight = true;
  }
  // The run holds the state and the check, not the probe, which may be gone
  // by the time it finishes.
  queue_.post([state = state_, check = check_] {
    const bool candidate = check();
    std::lock_guard guard(state->lock);
    state->inFlight = false;
    if (state->active) state->inUse = candidate;
  });
}

void NativeInUseProbe::stop() {
  {
    std::lock_guard guard(state_->lock);
    state_->active = false;
    state_->inUse = false;
  }
  // After any probe still queued, on the queue the checks run on.
  if (release_) queue_.post(release_);
}

bool NativeInUseProbe::inUse() const {
  std::lock_guard guard(state_->lock);
  return state_->inUse;
}

NativeQuietMonitor::NativeQuietMonitor(Inputs inputs)
    : store_(inputs.store),
      isRecording_(std::move(inputs.isRecording)),
      windows_(inputs.windows),
      ownPID_(inputs.ownPID),
      mainExecutor_(inputs.mainExecutor),
      microphone_(std::move(inputs.microphone)),
      camera_(std::move(inputs.camera)) {}

NativeQuietMonitor::~NativeQuietMonitor() { stop(); }

void NativeQuietMonitor::start() {
  if (microphone_) microphone_->activate();
  if (camera_) camera_->activate();
  poll();
  timer_ = kw::spawn(mainExecutor_, kw::repeatEvery(std::chrono::seconds(3), [this] { poll(); }));
}

void NativeQuietMonitor::stop() {
  if (timer_) {
    timer_->cancel();
    timer_.reset();
  }
  if (microphone_) microphone_->stop();
  if (camera_) camera_->stop();
}

bool NativeQuietMonitor::fullScreenWindowOfAnotherProgram() {
  std::vector<NativeRect> displays;
  for (const kw::platform::DisplayEntry& display : windows_.displays()) displays.push_back(rectOf(display.bounds));
  for (const kw::platform::WindowEntry& window : windows_.windows()) {
    if (!window.ownerPID || *window.ownerPID == ownPID_) continue;
    if (window.layer != 0) continue;
    if (window.alpha && !(*window.alpha > 0)) continue;
    if (coversDisplay(rectOf(window.bounds), displays)) return true;
  }
  return false;
}

void NativeQuietMonitor::poll() {
  std::set<std::string> reasons;
  // Reported even when automatic quiet is off: each report also lets the
  // store end a manual period whose time is up.
  const kw::JSONValue* enabled = store_.settings().find(settingsKey::quietAutomaticEnabled);
  if (enabled && enabled->boolean() == false) {
    store_.updateQuietSignals(reasons);
    return;
  }
  if (fullScreenWindowOfAnotherProgram()) reasons.insert("fullscreen");
  if (microphone_) {
    microphone_->refresh();
    if (!(isRecording_ && isRecording_()) && microphone_->inUse()) reasons.insert("microphone");
  }
  if (camera_) {
    camera_->refresh();
    if (camera_->inUse()) reasons.insert("camera");
  }
  store_.updateQuietSignals(reasons);
}

bool NativeQuietMonitor::coversDisplay(const NativeRect& window, const std::vector<NativeRect>& displays) {
  const Edges w = edgesOf(window);
  for (const NativeRect& display : displays) {
    const Edges d = edgesOf(display);
    if (w.minX <= d.minX + 1 && w.minY <= d.minY + 1 && w.maxX >= d.maxX - 1 && w.maxY >= d.maxY - 1) return true;
  }
  return false;
}

}  // namespace kw
