#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "store/navigation/NativeSettingsPane.h"

namespace kw {

// The settings rows another part of the program may send the user to. The
// row id is also the settings key a toggle row reads and patches.
enum class NativeSettingsRow {
  aiAttention,
  agentAttention,
  brannockVisible,
  scale,
  alwaysOnTop,
  followMouse,
  motionSystemEnabled,
  volume,
  speechOutput,
  voicePreview,
  proactive,
  interrupt,
  silence,
  voiceHotkeyEnabled,
  voiceHotkey,
  recording,
  analysis,
  sharing,
  analysisModelSummary,
  screenshots,
  screenshotRetention,
  samplingInterval,
  organizingInterval,
  calendar,
  musicListeningEnabled,
  remembered,
  account,
  aiSource,
  model,
  modelURL,
  modelKey,
  connection,
  routes,
  serviceAddress,
  devices,
  addDevice,
  deviceDetails,
  moreDevices,
  externalAgent,
  webhook,
  uiLanguage,
  launchAtLogin,
  openWorkspaceOnLaunch,
  screenPermission,
  microphone,
  accessibility,
  dataExport,  // "data.export"; `export` is a keyword of the language
  dataFolder,
  onboarding,
  version,
  updates,
  logs,
  capture,
  developer,
};

inline constexpr std::array<NativeSettingsRow, 54> allSettingsRows = {NativeSettingsRow::aiAttention,
                                                                      NativeSettingsRow::agentAttention,
                                                                      NativeSettingsRow::brannockVisible,
                                                                      NativeSettingsRow::scale,
                                                                      NativeSettingsRow::alwaysOnTop,
                                                                      NativeSettingsRow::followMouse,
                                                                      NativeSettingsRow::motionSystemEnabled,
                                                                      NativeSettingsRow::volume,
                                                                      NativeSettingsRow::speechOutput,
                                                                      NativeSettingsRow::voicePreview,
                                                                      NativeSettingsRow::proactive,
                                                                      NativeSettingsRow::interrupt,
                                                                      NativeSettingsRow::silence,
                                                                      NativeSettingsRow::voiceHotkeyEnabled,
                                                                      NativeSettingsRow::voiceHotkey,
                                                                      NativeSettingsRow::recording,
                                                                      NativeSettingsRow::analysis,
                                                                      NativeSettingsRow::sharing,
                                                                      NativeSettingsRow::analysisModelSummary,
                                                                      NativeSettingsRow::screenshots,
                                                                      NativeSettingsRow::screenshotRetention,
                                                                      NativeSettingsRow::samplingInterval,
                                                                      NativeSettingsRow::organizingInterval,
                                                                      NativeSettingsRow::calendar,
                                                                      NativeSettingsRow::musicListeningEnabled,
                                                                      NativeSettingsRow::remembered,
                                                                      NativeSettingsRow::account,
                                                                      NativeSettingsRow::aiSource,
                                                                      NativeSettingsRow::model,
                                                                      NativeSettingsRow::modelURL,
                                                                      NativeSettingsRow::modelKey,
                                                                      NativeSettingsRow::connection,
                                                                      NativeSettingsRow::routes,
                                                                      NativeSettingsRow::serviceAddress,
                                                                      NativeSettingsRow::devices,
                                                                      NativeSettingsRow::addDevice,
                                                                      NativeSettingsRow::deviceDetails,
                                                                      NativeSettingsRow::moreDevices,
                                                                      NativeSettingsRow::externalAgent,
                                                                      NativeSettingsRow::webhook,
                                                                      NativeSettingsRow::uiLanguage,
                                                                      NativeSettingsRow::launchAtLogin,
                                                                      NativeSettingsRow::openWorkspaceOnLaunch,
                                                                      NativeSettingsRow::screenPermission,
                                                                      NativeSettingsRow::microphone,
                                                                      NativeSettingsRow::accessibility,
                                                                      NativeSettingsRow::dataExport,
                                                                      NativeSettingsRow::dataFolder,
                                                                      NativeSettingsRow::onboarding,
                                                                      NativeSettingsRow::version,
                                                                      NativeSettingsRow::updates,
                                                                      NativeSettingsRow::logs,
                                                                      NativeSettingsRow::capture,
                                                                      NativeSettingsRow::developer};

// The row id ("ttsVolume" for `volume`).
std::string_view rawValue(NativeSettingsRow row) noexcept;
// The row of exactly that id (case counts); none for any other text.
std::optional<NativeSettingsRow> nativeSettingsRow(std::string_view rawValue) noexcept;
// The pane that shows the row.
NativeSettingsPane owner(NativeSettingsRow row) noexcept;

}  // namespace kw
