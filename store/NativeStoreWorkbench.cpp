// The workbench window's narrow view of the store: one reading of the
// fields it draws from, and the few writes it makes.
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"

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

NativeWorkbenchNavigation& NativeStore::workbenchNavigation() {
  KW_CHECK_SEQUENCE(sequence_);
  return navigation;
}

void NativeStore::clearError() { setError(std::nullopt); }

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
