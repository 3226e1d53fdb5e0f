// The first-run pages' narrow view of the store: one reading of the fields
// they draw from, and the few writes they make.
#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "services/NativeFailureCode.h"
#include "store/NativeStore.h"
#include "support/documents/ClientData.h"
#include "support/documents/DistributionRegistry.h"

namespace kw {

NativeFirstRunReading NativeStore::firstRunReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeFirstRunReading reading;
  reading.error = *error_;
  reading.isConnected = *isConnected;
  reading.onboardingState = *onboardingState;
  reading.onboardingWelcome = *onboardingWelcome;
  reading.modelSharingConsent = *modelSharingConsent;
  reading.pendingOnboardingCheck = pendingOnboardingCheck->has_value();
  reading.onboardingBusy = *onboardingBusy;
  reading.reconcilingFirstRun = *reconcilingFirstRun;
  if (const auto& address = *onboardingAddress) reading.onboardingAddress = address->status;
  if (const auto& occupation = *onboardingOccupation) reading.onboardingOccupation = occupation->status;
  if (backendSession) reading.backendCapabilities = backendSession->capabilities();
  if (const JSONValue* permissions = snapshot->find("permissions")) reading.permissions = *permissions;
  reading.showsFirstRunMeeting = showsFirstRunMeeting();
  reading.firstRunMeetingVisible = firstRunMeetingVisible;
  reading.interfaceLanguage = interfaceLanguage();
  const auto edition = NativeObservability::registryEditions()(environment_.distribution.value_or("local"));
  reading.selfHostedEdition = edition && edition->selfHosted;
  reading.presentationRoot = presentationRoot;
  return reading;
}

ObserverSubscription NativeStore::onFirstRunWillChange(std::function<void()> observer) {
  return onWillChange(std::move(observer));
}

void NativeStore::setFirstRunMeetingVisible(bool visible) {
  KW_CHECK_SEQUENCE(sequence_);
  firstRunMeetingVisible = visible;
}

bool NativeStore::stopVoicePreview() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!onVoicePreview) return false;
  // The page is leaving; whatever the preview answers changes nothing.
  try {
    (void)onVoicePreview(command::voicePreviewStop, "");
  } catch (...) {
    diagnostics->write("warn", "voice.preview.stop_failed",
                       {{"code", JSONValue(NativeFailureCode::classifyCurrent().code)}});
  }
  return true;
}

void NativeStore::showOnboardingStep(const std::optional<std::string>& step, std::string_view result) {
  analytics().showStep(step, result);
}

NativeConnectionReading NativeStore::connectionReading() const {
  KW_CHECK_SEQUENCE(sequence_);
  NativeConnectionReading reading;
  reading.error = *error_;
  reading.starting = *starting;
  reading.connectionBusy = *connectionBusy;
  reading.inactiveProfile = inactiveProfile->has_value();
  reading.emptyProfileCreation = *emptyProfileCreation;
  reading.zipProfileImport = *zipProfileImport;
  reading.hasLegacyProfile = hasLegacyProfile();
  reading.legacyProfileKeys = helpers.legacyProfileKeys != nullptr;
  reading.pendingProfileImport = *pendingProfileImport;
  reading.profileImportNotice = *profileImportNotice;
  reading.profileImporting = *profileImporting;
  reading.pendingPairingID = pendingPairingID();
  reading.lastPairingRejection = *lastPairingRejection;
  if (connectionFailure) reading.connectionFailureCode = connectionFailure->code;
  reading.officialEndpoint = connectionInputs.officialEndpoint.has_value();
  reading.officialIntegration = official != nullptr;
  try {
    reading.steamSignIn = ClientData::distribution()
                              .resolve(ClientPlatform::macos, environment_.distribution.value_or("local"))
                              .officialSignIn == DistributionOfficialSignIn::steam;
  } catch (const DistributionError&) {
    // An edition the registry does not know signs in by e-mail, if at all.
  }
  if (const JSONValue* cloud = snapshot->find("cloud")) reading.cloud = *cloud;
  return reading;
}

ObserverSubscription NativeStore::onConnectionWillChange(std::function<void()> observer) {
  return onWillChange(std::move(observer));
}

}  // namespace kw
