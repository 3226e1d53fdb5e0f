#include "app/shell/NativeQuickPanelFlow.h"

#include <utility>

#include "app/surface/NativeRecordingState.h"
#include "support/async/Spawn.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

const std::array<NativeMenuItem, 3>& nativeMenuItems() {
  static const std::array<NativeMenuItem, 3> items = {{
      {NativeMenuCommand::openWorkspace, "打开 Brannock 工作台", "Ctrl+1"},
      {NativeMenuCommand::openSettings, "设置…", "Ctrl+,"},
      {NativeMenuCommand::quit, "退出 Kelwick", "Ctrl+Q"},
  }};
  return items;
}

NativeRect quickPanelAnchor(const NativeRect& iconGeometry, const NativePoint& pointer) {
  if (iconGeometry.width > 0 && iconGeometry.height > 0) return iconGeometry;
  return {pointer.x, pointer.y, 1, 1};
}

JSONValue::Object quickPanelPatch(NativeQuickPanelSetting setting, bool value, const JSONValue& settings) {
  if (setting == NativeQuickPanelSetting::visible) return {{settingsKey::brannockVisible, JSONValue(value)}};
  JSONValue::Object debug;
  if (const JSONValue* current = settings.find(settingsKey::debug); current != nullptr && current->isObject()) {
    debug = current->dictionary();
  }
  debug.insert_or_assign(settingsKey::activitySamplingEnabled, JSONValue(value));
  return {{settingsKey::debug, JSONValue(std::move(debug))}};
}

NativeQuickPanelFlow::NativeQuickPanelFlow(Executor& executor, Hooks hooks)
    : executor_(executor), hooks_(std::move(hooks)) {}

NativeQuickPanelFlow::~NativeQuickPanelFlow() = default;

void NativeQuickPanelFlow::update() {
  if (!hooks_.showUpdate) return;
  Update update;
  update.settings = hooks_.settings();
  update.permissions = hooks_.permissions();
  update.brannockVisible = hooks_.requestedPetVisible();
  update.stageDeviceLabel = hooks_.stageDeviceLabel();
  update.speaking = hooks_.speaking && hooks_.speaking();
  update.quiet = hooks_.quiet();
  update.enabled = hooks_.connected() && !writing_ && !hooks_.stopping();
  hooks_.showUpdate(update);
}

void NativeQuickPanelFlow::toggle() {
  if (hooks_.stopping()) return;
  update();
  if (!hooks_.togglePanel || !hooks_.togglePanel()) return;
  spawn(executor_, run(hooks_.refresh, liveness_.token()));
}

void NativeQuickPanelFlow::setSetting(NativeQuickPanelSetting setting, bool value) {
  if (writing_ || hooks_.stopping() || !hooks_.connected()) {
    update();
    return;
  }
  JSONValue::Object patch = quickPanelPatch(setting, value, hooks_.settings());
  writing_ = true;
  update();
  spawn(executor_, write(setting, value, std::move(patch), liveness_.token()));
}

Task<void> NativeQuickPanelFlow::write(NativeQuickPanelSetting setting, bool value, JSONValue::Object patch,
                                       LivenessToken alive) {
  auto patching = hooks_.patchSettings(std::move(patch));
  try {
    co_await patching;
  } catch (...) {
    // The store reports its own failures; the panel comes back either way.
  }
  if (!alive) co_return;
  if (setting == NativeQuickPanelSetting::visible) {
    const JSONValue settings = hooks_.settings();
    const JSONValue* stored = settings.find(settingsKey::brannockVisible);
    if (stored != nullptr && stored->isBool() && *stored->boolean() == value) hooks_.presentPet(value);
  }
  writing_ = false;
  update();
}

Task<void> NativeQuickPanelFlow::run(std::function<Task<void>()> work, LivenessToken alive) {
  if (!alive || !work) co_return;
  auto task = work();
  co_await task;
}

void NativeQuickPanelFlow::perform(NativeQuickPanelAction action) {
  switch (action) {
    case NativeQuickPanelAction::workspace:
      if (hooks_.showWorkspace) hooks_.showWorkspace();
      return;
    case NativeQuickPanelAction::settings:
      openSettings();
      return;
    case NativeQuickPanelAction::stopSpeech:
      if (hooks_.stopSpeech) hooks_.stopSpeech();
      return;
    case NativeQuickPanelAction::quit:
      if (hooks_.quit) hooks_.quit();
      return;
    case NativeQuickPanelAction::recordingRecovery:
      recordingRecovery();
      return;
    case NativeQuickPanelAction::quiet:
      spawn(executor_, run(hooks_.toggleManualQuiet, liveness_.token()));
      return;
  }
}

void NativeQuickPanelFlow::openSettings() {
  if (hooks_.settingsNavigation != nullptr) {
    hooks_.settingsNavigation->select(hooks_.settingsNavigation->selectedPane().get(), std::nullopt);
  }
  if (hooks_.openSettingsWindow) hooks_.openSettingsWindow();
}

void NativeQuickPanelFlow::recordingRecovery() {
  if (hooks_.settingsNavigation != nullptr) {
    hooks_.settingsNavigation->select(NativeSettingsPane::recordsPrivacy, std::nullopt);
  }
  if (hooks_.openSettingsWindow) hooks_.openSettingsWindow();
  const auto state = NativeRecording::resolve(hooks_.settings(), hooks_.permissions());
  if (state != NativeRecordingState::needsPermission) return;
  if (hooks_.showPermissionGuide) hooks_.showPermissionGuide();
}

}  // namespace kw
