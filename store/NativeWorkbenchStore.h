#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "backend/session/OnboardingConsentRecords.h"
#include "backend/session/OnboardingView.h"
#include "store/NativePageCommands.h"
#include "store/navigation/NativeWorkbenchNavigation.h"
#include "store/navigation/NativeWorkbenchTab.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the workbench window reads of the store at one moment: the fields
// that decide its content, its banners, its recording line and its top bar.
// A plain copy, so a view model compares one reading with the next.
struct NativeWorkbenchState {
  // The backend's onboarding conversation, as far as the window uses it.
  struct Onboarding {
    std::optional<OnboardingView::Chapter> chapter;
    std::optional<std::int64_t> completedAt;
    friend bool operator==(const Onboarding&, const Onboarding&) = default;
  };

  bool isConnected = false;
  bool starting = false;
  bool connectionBusy = false;
  // Catalog key of the current start-up or connection phase.
  std::string status;
  JSONValue startupProgress;
  std::optional<std::string> error;
  JSONValue settings = JSONValue(JSONValue::Object{});
  JSONValue snapshot = JSONValue(JSONValue::Object{});
  std::optional<Onboarding> onboardingState;
  std::optional<OnboardingOccupationView::Status> onboardingOccupation;
  bool occupationAfterImport = false;
  std::optional<std::string> profileImportNotice;
  bool firstRunConnectionFlow = false;
  std::optional<std::string> pendingPairingID;
  bool inactiveProfile = false;
  // The code of the last connection failure, when there was one.
  std::optional<std::string> connectionFailure;
  // The bound session's capabilities; none without a bound session.
  std::optional<std::set<std::string>> backendCapabilities;
  bool showsFirstRunMeeting = false;
  // The language the settings ask for ("system" and such words included).
  std::string interfaceLanguage;
  std::int64_t dataGeneration = 0;

  friend bool operator==(const NativeWorkbenchState&, const NativeWorkbenchState&) = default;
};

// The store as the workbench window's models see it: one reading of its
// state, its will-change signal, the navigation model it owns, the few
// writes the window makes and the page commands. The store implements it;
// tests drive the models with a fake. Main executor only.
class NativeWorkbenchStore : public NativePageCommands {
 public:
  ~NativeWorkbenchStore() override = default;

  virtual NativeWorkbenchState workbenchState() const = 0;
  // Sent before any field of the state changes; the navigation model has
  // a signal of its own.
  [[nodiscard]] virtual ObserverSubscription onWorkbenchWillChange(std::function<void()> observer) = 0;
  virtual NativeWorkbenchNavigation& workbenchNavigation() = 0;

  // Clears the shown error, with the store's own handling of the clearing.
  virtual void clearError() = 0;
  // The occupation question owed after a profile import was closed.
  virtual void endOccupationAfterImport() = 0;
  // Shows a tab; nothing when it shows already or a detail page is busy.
  virtual void setWorkbenchTab(NativeWorkbenchTab tab) = 0;
  // Brings the review window forward, when the application set a way to.
  virtual void openReview() = 0;
  // One product-analytics event.
  virtual void captureAnalytics(std::string_view event, JSONValue::Object properties) = 0;
};

}  // namespace kw
