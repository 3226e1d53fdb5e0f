#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/session/OnboardingConsentRecords.h"
#include "backend/session/OnboardingView.h"
#include "store/NativePageCommands.h"
#include "store/navigation/NativeWorkbenchTab.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the onboarding and first-run pages read of the store at one moment.
// A plain copy: the move-in reads it again after every step it awaits.
struct NativeFirstRunReading {
  std::optional<std::string> error;
  bool isConnected = false;
  std::optional<OnboardingView> onboardingState;
  std::optional<OnboardingView::Welcome> onboardingWelcome;
  std::optional<ModelSharingConsent> modelSharingConsent;
  // A journaled backend health check has not finished.
  bool pendingOnboardingCheck = false;
  bool onboardingBusy = false;
  bool reconcilingFirstRun = false;
  std::optional<OnboardingAddressView::Status> onboardingAddress;
  std::optional<OnboardingOccupationView::Status> onboardingOccupation;
  // The bound session's capabilities; none without a bound session.
  std::optional<std::set<std::string>> backendCapabilities;
  // The last permission report the store read (the snapshot's "permissions").
  JSONValue permissions;
  bool showsFirstRunMeeting = false;
  bool firstRunMeetingVisible = false;
  // The language the settings ask for ("system" and such words included).
  std::string interfaceLanguage;
  // The edition pairs with a server of the user's own.
  bool selfHostedEdition = false;
  // The folder of the presentation resources (the character's sprites).
  std::filesystem::path presentationRoot;
};

// The store as the move-in sees it: one reading, the error it may set, and
// the onboarding operations. Each operation does nothing without a bound
// session, a published view (for the consent: a current consent) or while
// another onboarding operation runs; otherwise it sends its request,
// publishes what comes back, and on failure sets the error to the failure's
// code and reloads the view. None throws. Main executor only.
class NativeOnboardingStore {
 public:
  virtual ~NativeOnboardingStore() = default;

  virtual NativeFirstRunReading firstRunReading() const = 0;
  // Setting a value also reports it.
  virtual void setError(std::optional<std::string> text) = 0;

  virtual Task<void> setOnboardingChapter(std::string chapter) = 0;
  virtual Task<void> setModelSharingConsent(bool enabled) = 0;
  virtual Task<void> checkOnboardingBackend() = 0;
  virtual Task<void> startNewOnboardingBackendCheckAfterUnknown() = 0;
  virtual Task<void> recoverOnboardingBackend() = 0;
  virtual Task<void> prepareOnboarding(bool observe) = 0;
  virtual Task<void> completeOnboarding() = 0;
  virtual Task<void> refreshOnboarding() = 0;
};

// The store as the first-run pages' models see it: the move-in's view, its
// will-change signal, the page commands, and the first run's own writes.
// The store implements it; tests drive the models with a fake.
class NativeFirstRunStore : public NativeOnboardingStore {
 public:
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onFirstRunWillChange(std::function<void()> observer) = 0;
  virtual NativePageCommands& pageCommands() = 0;

  // True when the first run is settled; puts back the error text it found.
  virtual Task<bool> reconcileFirstRun() = 0;
  // True when the question is settled afterwards.
  virtual Task<bool> answerOnboardingAddress(std::string value) = 0;
  virtual Task<bool> answerOnboardingOccupation(std::optional<std::vector<std::string>> categories,
                                                std::optional<std::string> other, std::string source) = 0;
  virtual Task<void> onboardingWelcomeDidAppear(std::string welcomeId) = 0;
  virtual void selectFirstRunLanguage(const std::string& language) = 0;
  virtual void finishFirstRunMeeting() = 0;
  virtual void setFirstRunMeetingVisible(bool visible) = 0;
  // Stops a voice preview still being spoken, through the application's
  // preview callback; false when none is installed. Never fails.
  virtual bool stopVoicePreview() = 0;
  // Closes the onboarding step on screen with `result` and opens `step`
  // (none: onboarding left the screen), in the product analytics.
  virtual void showOnboardingStep(const std::optional<std::string>& step, std::string_view result) = 0;
  virtual void setWorkbenchTab(NativeWorkbenchTab tab) = 0;
};

}  // namespace kw
