#include "app/settings/SettingsRecordsPrivacyModel.h"

#include "app/design/BrannockPerform.h"
#include "app/settings/NativeSettingsBindings.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "app/surface/NativeRecordingState.h"
#include "store/navigation/NativeModelRoutes.h"
#include "store/navigation/NativeSettingsNavigation.h"
#include "support/async/Spawn.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

namespace {

namespace B = NativeSettingsBindings;

const char* colourOf(NativeRecordingState state) {
  switch (state) {
    case NativeRecordingState::recording:
      return "teal";
    case NativeRecordingState::paused:
    case NativeRecordingState::starting:
      return "secondary";
    case NativeRecordingState::notStarted:
    case NativeRecordingState::needsPermission:
    case NativeRecordingState::needsRestart:
    case NativeRecordingState::blocked:
      return "warning";
  }
  return "secondary";
}

bool onboardingComplete(const JSONValue& settings) {
  const JSONValue* onboarding = settings.find(settingsKey::onboarding);
  const JSONValue* completed = onboarding ? onboarding->find("completedAt") : nullptr;
  return completed && completed->isString();
}

const JSONValue& permissionsOf(const JSONValue& snapshot) {
  static const JSONValue none;
  const JSONValue* found = snapshot.find("permissions");
  return found ? *found : none;
}

void perform(NativeSettingsViewModel& window, JSONValue::Object params) {
  // The result is not used: the pickers follow the store once it has
  // refreshed.
  spawn(window.executor(),
        brannockPerform(window.store().pageCommands(), "activity.sampling.update", std::move(params), true));
}

}  // namespace

JSONValue SettingsRecordsPrivacyModel::screenEntry(const JSONValue& permissions) {
  const JSONValue* items = permissions.find("items");
  const JSONValue* screen = items ? items->find("screen") : nullptr;
  if (screen == nullptr || screen->isNull()) screen = permissions.find("screen");
  return screen ? *screen : JSONValue();
}

bool SettingsRecordsPrivacyModel::screenRowShown(const JSONValue& permissions) {
  // This desktop gates no capture: only a report that names the screen
  // and says it is not granted shows the row.
  const JSONValue entry = screenEntry(permissions);
  if (entry.isNull()) return false;
  if (const std::optional<bool> granted = entry.boolean()) return !*granted;
  if (!entry.isObject()) return false;
  if (entry.text("status", "") == "not-required") return false;
  return !entry.flag("granted", false);
}

SettingsRecordsPrivacyModel::View SettingsRecordsPrivacyModel::view(const NativeSettingsReading& reading,
                                                                    bool developerUnlocked) {
  const JSONValue& settings = reading.settings;
  const JSONValue& permissions = permissionsOf(reading.snapshot);
  View v;
  v.recordingOn = B::nestedFlag(settings, settingsKey::debug, settingsKey::activitySamplingEnabled, false);
  v.analysisOn = B::nestedFlag(settings, settingsKey::debug, "activitySemanticAnalysisEnabled", true);
  v.organisingOn = v.recordingOn && v.analysisOn;
  const NativeRecordingState state = NativeRecording::resolve(settings, permissions);
  v.statusKey = NativeRecording::messageKey(state);
  v.statusColour = colourOf(state);
  v.onboardingRow = !onboardingComplete(settings);
  v.screenRow = screenRowShown(permissions);
  v.sharingAllowed = reading.modelSharingEnabled;
  v.analysisModelRow = !reading.hasOfficial;
  if (v.analysisModelRow) v.analysisModelSummary = nativeAIConnectionSummary(settings, "activityAnalysis");
  v.artifactMode = B::nestedText(settings, settingsKey::debug, "activitySamplingArtifactMode", "none");
  v.retentionShown = v.artifactMode != "none";
  v.retention = B::nestedNumber(settings, settingsKey::debug, "activitySamplingArtifactRetentionDays", 3);
  v.memoryShown = reading.canManageMemory;
  v.calendarShown = reading.calendar.has_value();
  v.musicOn = B::flag(settings, "musicListeningEnabled", false);
  v.musicEnabled = reading.musicListeningAvailable;
  v.advancedShown = !reading.hasOfficial || developerUnlocked;
  v.samplingInterval = B::nestedNumber(settings, settingsKey::debug, "activitySamplingIntervalSeconds", 30);
  v.samplingIntervalEnabled = v.recordingOn;
  v.organizingIntervalEnabled = v.organisingOn;
  return v;
}

SettingsRecordsPrivacyModel::SettingsRecordsPrivacyModel(NativeSettingsViewModel& window) : window_(window) {}

SettingsRecordsPrivacyModel::View SettingsRecordsPrivacyModel::view() const {
  return view(window_.reading(), window_.developerUnlock().isUnlocked);
}

void SettingsRecordsPrivacyModel::setRecording(bool on) {
  if (on) {
    // The current settings, not the window's last reading: the store may
    // have completed onboarding a moment ago.
    if (!onboardingComplete(window_.store().settingsReading().settings)) {
      window_.requestOnboarding();
      return;
    }
    window_.store().markForegroundNoticeShown();
  }
  window_.write(B::nestedPatch(settingsKey::debug, settingsKey::activitySamplingEnabled, JSONValue(on)));
}

void SettingsRecordsPrivacyModel::setAnalysis(bool on) {
  window_.write(B::nestedPatch(settingsKey::debug, "activitySemanticAnalysisEnabled", JSONValue(on)));
}

void SettingsRecordsPrivacyModel::setArtifactMode(const std::string& mode) {
  perform(window_, JSONValue::Object{{"artifactMode", JSONValue(mode)}});
}

void SettingsRecordsPrivacyModel::setRetention(double days) {
  perform(window_, JSONValue::Object{{"artifactRetentionDays", JSONValue(days)}});
}

void SettingsRecordsPrivacyModel::setMusic(bool on) { window_.write(B::patch("musicListeningEnabled", JSONValue(on))); }

void SettingsRecordsPrivacyModel::setSamplingInterval(double seconds) {
  window_.write(B::nestedPatch(settingsKey::debug, "activitySamplingIntervalSeconds", JSONValue(seconds)));
}

void SettingsRecordsPrivacyModel::manageSharing() { window_.openSheet(NativeSettingsSheet::sharing); }

void SettingsRecordsPrivacyModel::changeAnalysisModel() {
  NativeWorkbenchNavigation& navigation = window_.store().workbenchNavigation();
  navigation.settings().select(NativeSettingsPane::aiAccount, std::string("routes"));
  if (navigation.onOpenSettings) navigation.onOpenSettings();
}

void SettingsRecordsPrivacyModel::requestOnboarding() { window_.requestOnboarding(); }

}  // namespace kw
