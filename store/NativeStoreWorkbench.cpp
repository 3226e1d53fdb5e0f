// The workbench window's, its home page's and its detail pages' narrow
// views of the store: one reading of the fields each draws from, and the
// few writes they make.
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/documents/ClientData.h"

namespace kw {

NativeWorkbenchState NativeStore::workbenchState() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeWorkbenchState state;
  state.isConnected = *isConnected;
  state.starting = *starting;
  state.connectionBusy = *connectionBusy;
  state.status = *status;
  state.startupProgress = *startupProgress;
  state.error = *error_;
  state.settings = *settings;
  state.snapshot = *snapshot;
  if (const auto& onboarding = *onboardingState) {
    state.onboardingState = NativeWorkbenchState::Onboarding{onboarding->chapter, onboarding->completedAt};
  }
  if (const auto& occupation = *onboardingOccupation) state.onboardingOccupation = occupation->status;
  state.occupationAfterImport = *occupationAfterImport;
  state.profileImportNotice = *profileImportNotice;
  state.firstRunConnectionFlow = *firstRunConnectionFlow;
  state.pendingPairingID = pendingPairingID();
  state.inactiveProfile = inactiveProfile->has_value();
  if (connectionFailure) state.connectionFailure = connectionFailure->code;
  if (backendSession) state.backendCapabilities = backendSession->capabilities();
  state.showsFirstRunMeeting = showsFirstRunMeeting();
  state.interfaceLanguage = interfaceLanguage();
  state.dataGeneration = *dataGeneration_;
  return state;
}

ObserverSubscription NativeStore::onWorkbenchWillChange(std::function<void()> observer) {
  return onWillChange(std::move(observer));
}

NativeHomeReading NativeStore::homeReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeHomeReading reading;
  reading.isConnected = *isConnected;
  reading.workspaceVisible = *workspaceVisible;
  reading.snapshot = *snapshot;
  reading.settings = *settings;
  reading.userAway = userAway();
  reading.activityDataRevision = *activityDataRevision;
  reading.workspacePlaybackRevision = *workspacePlaybackRevision;
  reading.dataGeneration = *dataGeneration_;
  reading.tab = navigation.tab().get();
  reading.detailOpen = !navigation.detailPath().get().empty();
  return reading;
}

ObserverSubscription NativeStore::onHomeWillChange(std::function<void()> observer) {
  KW_CHECK_SEQUENCE(sequence_);
  if (homeForwarding_.empty()) {
    auto forward = [this] { homeWillChange_.send(); };
    homeForwarding_.push_back(willChange_.subscribe(forward));
    homeForwarding_.push_back(navigation.onWillChange(forward));
  }
  return homeWillChange_.subscribe(std::move(observer));
}

NativeSettingsReading NativeStore::settingsReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeSettingsReading reading;
  reading.settings = *settings;
  reading.snapshot = *snapshot;
  reading.error = *error_;
  reading.hasOfficial = static_cast<bool>(official);
  reading.onboardingBusy = *onboardingBusy;
  reading.voicePreviewStatus = *voicePreviewStatus;
  reading.dataGeneration = *dataGeneration_;
  reading.isBusy = *isBusy;
  reading.canManageMemory = canManageMemory();
  reading.eventPushAvailable =
      *isConnected && backendSession && backendSession->capabilities().contains("integrations.webhook");
  reading.connected = *isConnected && backendSession;
  reading.brannockPresence = *brannockPresence;
  reading.brannockOnStage = brannockOnStage();
  reading.bindingDeviceID = thisDeviceID();
  if (backendSession) reading.backendEndpoint = backendSession->binding().endpoint;
  reading.musicListeningAvailable = reading.connected && backendSession->capabilities().contains("music.listening");
  reading.modelSharingEnabled = modelSharingConsent->has_value() && (*modelSharingConsent)->enabled;
  reading.hasLegacyProfile = hasLegacyProfile();
  reading.connectionBusy = *connectionBusy;
  reading.legacyProfileKeys = helpers.legacyProfileKeys != nullptr;
  reading.profileImportNotice = *profileImportNotice;
  if (const std::shared_ptr<NativeCalendarImport>& calendar = *calendarImport) {
    reading.calendar = NativeCalendarReading{calendar->enabled(), calendar->calendars(), calendar->included(),
                                             calendar->notice()};
  }
  // A word the registry does not list is a defective build; the window then
  // shows what this desktop edition has: no sandbox, the global hotkey.
  try {
    const DistributionCapabilities edition =
        ClientData::distribution().resolve(ClientPlatform::macos, environment_.distribution.value_or("local"));
    reading.sandboxed = edition.sandboxed;
    reading.globalHotkey = edition.globalHotkey;
    reading.updater = edition.updater;
    reading.legacyImport = edition.legacyImport;
  } catch (const DistributionError&) {
  }
  return reading;
}

ObserverSubscription NativeStore::onSettingsWillChange(std::function<void()> observer) {
  return onWillChange(std::move(observer));
}

NativeDetailReading NativeStore::detailReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeDetailReading reading;
  reading.isConnected = *isConnected;
  reading.workspaceVisible = *workspaceVisible;
  reading.dataGeneration = *dataGeneration_;
  reading.error = *error_;
  return reading;
}

ObserverSubscription NativeStore::onDetailWillChange(std::function<void()> observer) {
  return onWillChange(std::move(observer));
}

NativeReviewReading NativeStore::reviewReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeReviewReading reading;
  if (const JSONValue* zone = settings.get().find("timeZone")) reading.timeZone = *zone;
  reading.dataGeneration = *dataGeneration_;
  reading.activityRevision = *activityRevision;
  reading.reviewOpenRevision = *reviewOpenRevision;
  return reading;
}

ObserverSubscription NativeStore::onReviewWillChange(std::function<void()> observer) {
  return onWillChange(std::move(observer));
}

void NativeStore::recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                                std::string_view stage) {
  KW_CHECK_SEQUENCE(sequence_);
  NativeObservability::failure(NativeObservability::sinkFor(diagnostics), level, event, error, stage);
}

NativeWorkbenchNavigation& NativeStore::workbenchNavigation() {
  KW_CHECK_SEQUENCE(sequence_);
  return navigation;
}

void NativeStore::clearError() { setError(std::nullopt); }

Task<void> NativeStore::setCalendarImportEnabled(bool enabled) {
  KW_CHECK_SEQUENCE(sequence_);
  // Held for the call: the importer may be replaced while it waits.
  if (const std::shared_ptr<NativeCalendarImport> calendar = *calendarImport) co_await calendar->setEnabled(enabled);
}

Task<void> NativeStore::selectCalendar(std::string id, bool included) {
  KW_CHECK_SEQUENCE(sequence_);
  if (const std::shared_ptr<NativeCalendarImport> calendar = *calendarImport) {
    co_await calendar->selectCalendar(std::move(id), included);
  }
}

void NativeStore::endOccupationAfterImport() {
  KW_CHECK_SEQUENCE(sequence_);
  occupationAfterImport.set(false);
}

void NativeStore::openReview() {
  KW_CHECK_SEQUENCE(sequence_);
  if (onOpenReview) onOpenReview();
}

void NativeStore::captureAnalytics(std::string_view event, JSONValue::Object properties) {
  analytics().capture(event, std::move(properties));
}

}  // namespace kw
