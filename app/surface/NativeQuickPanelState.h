#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/design/BrannockTokens.h"
#include "store/NativeQuietState.h"
#include "app/surface/NativeRecordingState.h"

namespace kw {
class JSONValue;

// The quick panel's switches; the raw value is the control's tag.
enum class NativeQuickPanelSetting { recording = 0, visible = 1 };
// The quick panel's actions; the raw value is the control's tag.
enum class NativeQuickPanelAction {
  workspace = 0,
  settings = 1,
  stopSpeech = 2,
  quit = 3,
  recordingRecovery = 4,
  quiet = 5
};

namespace NativeQuickPanel {
inline constexpr std::array<NativeQuickPanelSetting, 2> settings = {NativeQuickPanelSetting::recording,
                                                                    NativeQuickPanelSetting::visible};
inline constexpr std::array<NativeQuickPanelAction, 6> actions = {
    NativeQuickPanelAction::workspace, NativeQuickPanelAction::settings,          NativeQuickPanelAction::stopSpeech,
    NativeQuickPanelAction::quit,      NativeQuickPanelAction::recordingRecovery, NativeQuickPanelAction::quiet};

// Any other tag is no control.
std::optional<NativeQuickPanelSetting> settingForTag(int tag);
std::optional<NativeQuickPanelAction> actionForTag(int tag);
// Actions that take the user elsewhere close the panel before they run.
bool closesPanelFirst(NativeQuickPanelAction action);
// "recording", "visible", "workspace", ... (accessibility identifiers).
const char* caseName(NativeQuickPanelSetting setting);
const char* caseName(NativeQuickPanelAction action);
// The icon of an action, or empty for none.
const char* iconName(NativeQuickPanelAction action);
}  // namespace NativeQuickPanel

// Everything the quick panel shows for one update, in the current interface
// language.
struct NativeQuickPanelState {
  struct Switch {
    std::string title;
    bool on = false;
    bool enabled = false;
  };
  struct Button {
    std::string title;
    bool enabled = true;
  };

  std::optional<std::string> stageLine;  // hidden when absent
  std::array<Switch, 2> switches;        // by setting
  std::array<Button, 6> buttons;         // by action
  NativeRecordingState recording = NativeRecordingState::paused;
  std::string status;  // the quiet message, else the recording state's
  BrannockColor dot;
  bool recoveryShown = false;

  const Switch& at(NativeQuickPanelSetting setting) const { return switches[static_cast<std::size_t>(setting)]; }
  const Button& at(NativeQuickPanelAction action) const { return buttons[static_cast<std::size_t>(action)]; }

  static NativeQuickPanelState make(const kw::JSONValue& settings, const kw::JSONValue& permissions,
                                    bool brannockVisible, const std::optional<std::string>& stageDeviceLabel,
                                    bool speaking, const NativeQuietState& quiet, bool enabled);
};

}  // namespace kw
