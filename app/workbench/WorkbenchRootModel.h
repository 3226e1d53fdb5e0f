#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/workbench/WorkbenchStatus.h"
#include "store/NativeOnboardingPresentation.h"
#include "store/NativeWorkbenchStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/base/ObserverList.h"
#include "support/localization/NativeLanguage.h"

namespace kw {

// What fills the workbench window, the first that applies.
enum class WorkbenchContent {
  firstRunMeeting,
  firstRunConnection,
  importOccupation,
  onboarding,
  shell,
  connecting,
};

// The workbench window's root: it decides from the store's state which
// content shows, keeps the interface language in step with the settings,
// presents onboarding once by itself, and runs the actions of the status
// banners and the recording line. The view binds to it and redraws on
// each change it announces.
//
// The store's will-change signal comes before a value changes, so the
// model reads the store again in a pass posted to the main executor (one
// pass for any number of changes); that pass runs the change handlers
// against the previous reading. Main executor only.
class WorkbenchRootModel {
 public:
  WorkbenchRootModel(NativeWorkbenchStore& store, NativeLanguage& language, Executor& main);
  ~WorkbenchRootModel();
  WorkbenchRootModel(const WorkbenchRootModel&) = delete;
  WorkbenchRootModel& operator=(const WorkbenchRootModel&) = delete;

  // The root came on screen (each time it does): applies the interface
  // language and presents onboarding when due. Changes count from the first
  // showing on.
  void shown();
  // Reads the store again now and runs the handlers of what changed.
  void update();
  // Told after every pass that may have changed what the view shows.
  [[nodiscard]] ObserverSubscription onChange(std::function<void()> observer);

  // --- What the view shows ---
  const NativeWorkbenchState& state() const noexcept { return state_; }
  bool onboardingOpen() const noexcept { return onboardingOpen_; }
  bool presentedThisSession() const noexcept { return onboarding_.presentedThisSession; }
  bool firstRunConnection() const;
  bool showingOnboarding() const;
  bool showingImportOccupation() const;
  WorkbenchContent content() const;
  // Shown above every kind of content.
  const std::optional<std::string>& profileImportNotice() const noexcept { return state_.profileImportNotice; }
  WorkbenchStatusBanners banners() const;
  // Only on the shell; none while recording needs nothing of the user.
  std::optional<WorkbenchRecordingLine> recordingLine() const;

  // --- Closing the onboarding contents ---
  void closeImportOccupation();
  void closeOnboarding();

  // --- The banners' buttons ---
  // Refreshes the store (the store reports its own failures).
  void retry();
  // The settings window at its log row.
  void showLogs();
  void dismissError();
  void approveAttention();
  void postponeAttention();

  // --- The recording line's buttons ---
  // Asks the application for the screen-recording guide.
  void setUpScreenRecording();
  void retryRecordingCheck();
  void restartApp();
  // Reopens onboarding at its recording check, also after the user closed it.
  void continueSetup();

  // Set by the application: shows the screen-recording permission guide.
  std::function<void()> onShowPermissionGuide;

 private:
  void scheduleUpdate();
  void applyLanguage();
  void presentOnboarding();
  void setOnboardingOpen(bool open);
  void start(Task<void> task);
  void notify();

  NativeWorkbenchStore& store_;
  NativeLanguage& language_;
  Executor& main_;
  NativeWorkbenchState state_;
  NativeOnboardingPresentation onboarding_;
  bool onboardingOpen_ = false;
  bool wasShown_ = false;
  bool updatePosted_ = false;
  std::vector<TaskHandle<void>> tasks_;
  ObserverList<std::function<void()>> observers_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription onboardingRequestSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

}  // namespace kw
