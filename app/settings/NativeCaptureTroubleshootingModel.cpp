#include "app/settings/NativeCaptureTroubleshootingModel.h"

#include <optional>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/design/BrannockText.h"
#include "app/surface/NativeRecordingState.h"
#include "store/NativeSettingsStore.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

const JSONValue& member(const JSONValue& value, std::string_view key) {
  static const JSONValue null;
  const JSONValue* found = value.find(key);
  return found ? *found : null;
}

}  // namespace

std::string NativeCaptureTroubleshootingModel::statusText(const JSONValue& captureHealth) {
  return nativeCaptureStatus(captureHealth.text("status", L("尚未检查")));
}

std::string NativeCaptureTroubleshootingModel::failureLine(const JSONValue& captureHealth) {
  const std::string kind = captureHealth.text("failureKind", "");
  return kind.empty() ? std::string() : nativeCaptureStatus(kind);
}

std::string NativeCaptureTroubleshootingModel::lastSuccess(const JSONValue& captureHealth) {
  return brannockClock(member(captureHealth, "lastSuccessAt"));
}

NativeCaptureTroubleshootingModel::NativeCaptureTroubleshootingModel(NativeSettingsStore& store, Executor& main)
    : store_(store), main_(main) {}

NativeCaptureTroubleshootingModel::~NativeCaptureTroubleshootingModel() {
  liveness_.invalidate();
  if (appearance_) appearance_.cancel();
}

std::string NativeCaptureTroubleshootingModel::retryLabel() const {
  return L(retrying_ ? "正在检查屏幕识别…" : "重试屏幕识别");
}

Task<void> NativeCaptureTroubleshootingModel::reload() { return reloadTask(liveness_.token()); }

void NativeCaptureTroubleshootingModel::appear() {
  if (appearance_) appearance_.cancel();
  appearance_ = spawn(main_, reload());
}

void NativeCaptureTroubleshootingModel::disappear() {
  if (appearance_) appearance_.cancel();
  appearance_ = {};
}

void NativeCaptureTroubleshootingModel::activated() { spawn(main_, reload()); }

void NativeCaptureTroubleshootingModel::retry() {
  if (retrying_) return;
  retrying_ = true;
  changed();
  spawn(main_, retryTask(liveness_.token()));
}

// Both tasks may outlive this model: nothing of it is touched unless the
// token says it still lives, while the store, which outlives every view,
// is used throughout.
Task<void> NativeCaptureTroubleshootingModel::reloadTask(LivenessToken alive) {
  if (!alive) co_return;
  NativePageCommands& commands = store_.pageCommands();
  auto permissions = brannockPerform(commands, "permissions.get", {}, false);
  co_await permissions;
  auto health = brannockPerform(commands, "device.capture.health", {}, false);
  std::optional<JSONValue> answer = co_await health;
  if (!alive) co_return;
  captureHealth_ = answer ? std::move(*answer) : JSONValue();
  changed();
}

Task<void> NativeCaptureTroubleshootingModel::retryTask(LivenessToken alive) {
  if (!alive) co_return;
  NativeSettingsStore& store = store_;
  NativePageCommands& commands = store.pageCommands();
  // Whether capture may run is decided before anything runs.
  const bool captureEnabled = NativeRecording::captureEnabled(store.settingsReading().settings);
  auto probe = brannockPerform(commands, "permissions.probe", {}, false);
  std::optional<JSONValue> probed = co_await probe;
  if (probed && probed->flag("ok", false)) {
    if (captureEnabled) {
      auto schedule = brannockPerform(commands, "activity.ensureScheduled", {}, false);
      std::optional<JSONValue> scheduled = co_await schedule;
      if (scheduled && scheduled->flag("scheduled", false)) store.clearError();
    } else {
      store.clearError();
    }
  }
  if (!alive) co_return;
  auto again = reloadTask(alive);
  co_await again;
  if (!alive) co_return;
  retrying_ = false;
  changed();
}

void NativeCaptureTroubleshootingModel::changed() {
  if (onChanged) onChanged();
}

}  // namespace kw
