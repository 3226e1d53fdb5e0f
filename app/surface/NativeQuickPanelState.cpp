#include "app/surface/NativeQuickPanelState.h"

#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"

namespace kw {

namespace NativeQuickPanel {

std::optional<NativeQuickPanelSetting> settingForTag(int tag) {
  if (tag < 0 || tag >= static_cast<int>(settings.size())) return std::nullopt;
  return static_cast<NativeQuickPanelSetting>(tag);
}

std::optional<NativeQuickPanelAction> actionForTag(int tag) {
  if (tag < 0 || tag >= static_cast<int>(actions.size())) return std::nullopt;
  return static_cast<NativeQuickPanelAction>(tag);
}

bool closesPanelFirst(NativeQuickPanelAction action) {
  return action != NativeQuickPanelAction::stopSpeech && action != NativeQuickPanelAction::quiet;
}

const char* caseName(NativeQuickPanelSetting setting) {
  return setting == NativeQuickPanelSetting::recording ? "recording" : "visible";
}

const char* caseName(NativeQuickPanelAction action) {
  switch (action) {
    case NativeQuickPanelAction::workspace:
      return "workspace";
    case NativeQuickPanelAction::settings:
      return "settings";
    case NativeQuickPanelAction::stopSpeech:
      return "stopSpeech";
    case NativeQuickPanelAction::quit:
      return "quit";
    case NativeQuickPanelAction::recordingRecovery:
      return "recordingRecovery";
    case NativeQuickPanelAction::quiet:
      return "quiet";
  }
  return "";
}

const char* iconName(NativeQuickPanelAction action) {
  switch (action) {
    case NativeQuickPanelAction::workspace:
      return "rectangle.topthird.inset.filled";
    case NativeQuickPanelAction::settings:
      return "slider.horizontal.3";
    case NativeQuickPanelAction::stopSpeech:
      return "speaker.slash";
    case NativeQuickPanelAction::quiet:
      return "moon";
    case NativeQuickPanelAction::quit:
    case NativeQuickPanelAction::recordingRecovery:
      break;
  }
  return "";
}

}  // namespace NativeQuickPanel

namespace {

std::string actionTitle(NativeQuickPanelAction action, const NativeQuietState& quiet) {
  switch (action) {
    case NativeQuickPanelAction::workspace:
      return kw::L("打开 Brannock 工作台");
    case NativeQuickPanelAction::settings:
      return kw::L("设置") + "…";
    case NativeQuickPanelAction::stopSpeech:
      return kw::L("停止语音");
    case NativeQuickPanelAction::quit:
      return kw::L("退出");
    case NativeQuickPanelAction::recordingRecovery:
      return kw::L("去处理");
    case NativeQuickPanelAction::quiet:
      // Only a manual period offers to end it: automatic quiet ends itself.
      return quiet.manualUntil ? kw::L("恢复说话") : kw::L("先别说话 1 小时");
  }
  return "";
}

}  // namespace

NativeQuickPanelState NativeQuickPanelState::make(const kw::JSONValue& settings, const kw::JSONValue& permissions,
                                                  bool brannockVisible,
                                                  const std::optional<std::string>& stageDeviceLabel, bool speaking,
                                                  const NativeQuietState& quiet, bool enabled) {
  NativeQuickPanelState state;
  if (stageDeviceLabel) state.stageLine = kw::L("Brannock 在 %@ 上", {*stageDeviceLabel});
  state.switches[0] = {kw::L("自动活动记录"), NativeRecording::samplingEnabled(settings), enabled};
  state.switches[1] = {kw::L("显示 Brannock"), brannockVisible, enabled};
  state.recording = NativeRecording::resolve(settings, permissions);
  state.status = quiet.message().value_or(NativeRecording::message(state.recording));
  state.recoveryShown = NativeRecording::needsAttention(state.recording);
  if (state.recoveryShown) {
    state.dot = BrannockTheme::warning();
  } else if (state.recording == NativeRecordingState::recording) {
    state.dot = BrannockTheme::teal();
  } else {
    state.dot = BrannockTheme::secondary();
  }
  for (NativeQuickPanelAction action : NativeQuickPanel::actions) {
    Button& button = state.buttons[static_cast<std::size_t>(action)];
    button.title = actionTitle(action, quiet);
    button.enabled = true;
  }
  state.buttons[static_cast<std::size_t>(NativeQuickPanelAction::stopSpeech)].enabled = speaking;
  state.buttons[static_cast<std::size_t>(NativeQuickPanelAction::recordingRecovery)].enabled = enabled;
  return state;
}

}  // namespace kw
