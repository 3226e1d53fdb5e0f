#include "store/navigation/NativeSettingsRow.h"

#include "store/navigation/RawValue.h"

namespace kw {

namespace {

struct RowFacts {
  std::string_view id;
  NativeSettingsPane owner;
};

// The owner is a table of its own: "logs" and "device.capture.health" are
// declared among the about pane's rows but shown in the general pane.
constexpr RowFacts facts(NativeSettingsRow row) noexcept {
  using Pane = NativeSettingsPane;
  switch (row) {
    case NativeSettingsRow::aiAttention:
      return {"attention.ai", Pane::needsAttention};
    case NativeSettingsRow::agentAttention:
      return {"attention.agents", Pane::needsAttention};
    case NativeSettingsRow::brannockVisible:
      return {"brannockVisible", Pane::brannock};
    case NativeSettingsRow::scale:
      return {"scale", Pane::brannock};
    case NativeSettingsRow::alwaysOnTop:
      return {"alwaysOnTop", Pane::brannock};
    case NativeSettingsRow::followMouse:
      return {"followMouse", Pane::brannock};
    case NativeSettingsRow::motionSystemEnabled:
      return {"motionSystemEnabled", Pane::brannock};
    case NativeSettingsRow::volume:
      return {"ttsVolume", Pane::speech};
    case NativeSettingsRow::speechOutput:
      return {"speechOutputMode", Pane::speech};
    case NativeSettingsRow::voicePreview:
      return {"voice.preview", Pane::speech};
    case NativeSettingsRow::proactive:
      return {"proactive.enabled", Pane::speech};
    case NativeSettingsRow::interrupt:
      return {"proactive.interrupt", Pane::speech};
    case NativeSettingsRow::silence:
      return {"proactive.silenceAfterUserMinutes", Pane::speech};
    case NativeSettingsRow::voiceHotkeyEnabled:
      return {"voiceHotkeyEnabled", Pane::speech};
    case NativeSettingsRow::voiceHotkey:
      return {"voiceHotkey", Pane::speech};
    case NativeSettingsRow::recording:
      return {"debug.activitySamplingEnabled", Pane::recordsPrivacy};
    case NativeSettingsRow::analysis:
      return {"debug.activitySemanticAnalysisEnabled", Pane::recordsPrivacy};
    case NativeSettingsRow::sharing:
      return {"sharing", Pane::recordsPrivacy};
    case NativeSettingsRow::analysisModelSummary:
      return {"activityAnalysis.summary", Pane::recordsPrivacy};
    case NativeSettingsRow::screenshots:
      return {"debug.activitySamplingArtifactMode", Pane::recordsPrivacy};
    case NativeSettingsRow::screenshotRetention:
      return {"debug.activitySamplingArtifactRetentionDays", Pane::recordsPrivacy};
    case NativeSettingsRow::samplingInterval:
      return {"debug.activitySamplingIntervalSeconds", Pane::recordsPrivacy};
    case NativeSettingsRow::organizingInterval:
      return {"debug.activityAutoOrganizeIntervalMinutes", Pane::recordsPrivacy};
    case NativeSettingsRow::calendar:
      return {"calendar", Pane::recordsPrivacy};
    case NativeSettingsRow::musicListeningEnabled:
      return {"musicListeningEnabled", Pane::recordsPrivacy};
    case NativeSettingsRow::remembered:
      return {"remembered", Pane::recordsPrivacy};
    case NativeSettingsRow::account:
      return {"account", Pane::aiAccount};
    case NativeSettingsRow::aiSource:
      return {"aiProvider", Pane::aiAccount};
    case NativeSettingsRow::model:
      return {"aiModel", Pane::aiAccount};
    case NativeSettingsRow::modelURL:
      return {"aiBaseURL", Pane::aiAccount};
    case NativeSettingsRow::modelKey:
      return {"aiApiKey", Pane::aiAccount};
    case NativeSettingsRow::connection:
      return {"connection", Pane::aiAccount};
    case NativeSettingsRow::routes:
      return {"routes", Pane::aiAccount};
    case NativeSettingsRow::serviceAddress:
      return {"serviceAddress", Pane::aiAccount};
    case NativeSettingsRow::devices:
      return {"devices", Pane::aiAccount};
    case NativeSettingsRow::addDevice:
      return {"addDevice", Pane::aiAccount};
    case NativeSettingsRow::deviceDetails:
      return {"deviceDetails", Pane::aiAccount};
    case NativeSettingsRow::moreDevices:
      return {"moreDevices", Pane::aiAccount};
    case NativeSettingsRow::externalAgent:
      return {"externalAgentActivity.enabled", Pane::general};
    case NativeSettingsRow::webhook:
      return {"agentObservationWebhook", Pane::general};
    case NativeSettingsRow::uiLanguage:
      return {"uiLanguage", Pane::general};
    case NativeSettingsRow::launchAtLogin:
      return {"launchAtLogin", Pane::general};
    case NativeSettingsRow::openWorkspaceOnLaunch:
      return {"openWorkspaceOnLaunch", Pane::general};
    case NativeSettingsRow::screenPermission:
      return {"permissions", Pane::general};
    case NativeSettingsRow::microphone:
      return {"microphone", Pane::general};
    case NativeSettingsRow::accessibility:
      return {"accessibility", Pane::general};
    case NativeSettingsRow::dataExport:
      return {"data.export", Pane::general};
    case NativeSettingsRow::dataFolder:
      return {"data.folder", Pane::general};
    case NativeSettingsRow::onboarding:
      return {"onboarding", Pane::general};
    case NativeSettingsRow::version:
      return {"app.info", Pane::about};
    case NativeSettingsRow::updates:
      return {"app.update", Pane::about};
    case NativeSettingsRow::logs:
      return {"logs", Pane::general};
    case NativeSettingsRow::capture:
      return {"device.capture.health", Pane::general};
    case NativeSettingsRow::developer:
      return {"developer", Pane::about};
  }
  return {"brannockVisible", Pane::brannock};
}

}  // namespace

std::string_view rawValue(NativeSettingsRow row) noexcept { return facts(row).id; }

std::optional<NativeSettingsRow> nativeSettingsRow(std::string_view rawValue) noexcept {
  return caseNamed(allSettingsRows, rawValue);
}

NativeSettingsPane owner(NativeSettingsRow row) noexcept { return facts(row).owner; }

}  // namespace kw
