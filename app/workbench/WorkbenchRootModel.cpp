#include "app/workbench/WorkbenchRootModel.h"

#include <algorithm>
#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/workbench/WorkbenchJSON.h"

namespace kw {

using workbench::member;
using workbench::onboardingCompletedAt;

namespace {

// The chapter as the handlers compare it: an absent state and an absent
// chapter are one value.
std::optional<OnboardingView::Chapter> chapterOf(const NativeWorkbenchState& state) {
  return state.onboardingState ? state.onboardingState->chapter : std::nullopt;
}

Task<void> refreshStore(NativeWorkbenchStore& store) {
  auto refresh = store.refresh(true);
  co_await refresh;
}

// The attention id is read when the task runs, not when the button was
// drawn: the snapshot may have moved on in between.
Task<void> answerAttention(NativeWorkbenchStore& store, std::string command) {
  const NativeWorkbenchState state = store.workbenchState();
  JSONValue::Object params{{"id", member(member(state.snapshot, "proactiveAttention"), "id")}};
  auto perform = brannockPerform(store, std::move(command), std::move(params), true);
  co_await perform;
}

Task<void> relaunch(NativeWorkbenchStore& store) {
  auto perform = brannockPerform(store, "app.relaunch", {}, false);
  co_await perform;
}

Task<void> recordingCheck(NativeWorkbenchStore& store) {
  auto retry = retryWorkbenchRecordingCheck(store);
  co_await retry;
}

}  // namespace

WorkbenchRootModel::WorkbenchRootModel(NativeWorkbenchStore& store, NativeLanguage& language, Executor& main)
    : store_(store), language_(language), main_(main), state_(store.workbenchState()) {
  storeSubscription_ = store_.onWorkbenchWillChange([this] { scheduleUpdate(); });
  // Only values published from now on count: the one current when the root
  // subscribes asked for nothing of this root.
  onboardingRequestSubscription_ =
      store_.workbenchNavigation().onboardingRequest().subscribe([this](std::int64_t) { setOnboardingOpen(true); });
  languageSubscription_ = language_.onIdentifier([this](const std::string&) { notify(); });
}

WorkbenchRootModel::~WorkbenchRootModel() = default;

ObserverSubscription WorkbenchRootModel::onChange(std::function<void()> observer) {
  return observers_.add(std::move(observer));
}

void WorkbenchRootModel::notify() {
  observers_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

void WorkbenchRootModel::scheduleUpdate() {
  if (updatePosted_) return;
  updatePosted_ = true;
  main_.post([this, alive = liveness_.token()] {
    if (!alive) return;
    updatePosted_ = false;
    update();
  });
}

void WorkbenchRootModel::shown() {
  state_ = store_.workbenchState();
  wasShown_ = true;
  applyLanguage();
  presentOnboarding();
  notify();
}

void WorkbenchRootModel::update() {
  NativeWorkbenchState previous = std::exchange(state_, store_.workbenchState());
  if (wasShown_) {
    if (previous.isConnected != state_.isConnected) {
      applyLanguage();
      presentOnboarding();
    }
    if (previous.starting != state_.starting) presentOnboarding();
    if (onboardingCompletedAt(previous.settings) != onboardingCompletedAt(state_.settings)) presentOnboarding();
    if (member(previous.settings, "uiLanguage") != member(state_.settings, "uiLanguage")) applyLanguage();
    if (chapterOf(previous) != chapterOf(state_)) presentOnboarding();
  }
  notify();
}

void WorkbenchRootModel::applyLanguage() { language_.apply(state_.interfaceLanguage); }

void WorkbenchRootModel::presentOnboarding() {
  if (state_.starting) return;
  if (!state_.onboardingState) return;
  if (!onboardingCompletedAt(state_.settings).isNull()) {
    setOnboardingOpen(false);
    return;
  }
  if (state_.isConnected && !onboarding_.presentedThisSession) {
    onboarding_.presentedThisSession = true;
    setOnboardingOpen(true);
  }
}

void WorkbenchRootModel::setOnboardingOpen(bool open) {
  if (onboardingOpen_ == open) return;
  onboardingOpen_ = open;
  notify();
}

bool WorkbenchRootModel::firstRunConnection() const {
  if (!state_.firstRunConnectionFlow && !state_.pendingPairingID && !state_.inactiveProfile) return false;
  if (state_.isConnected && !state_.starting) return false;
  if (!state_.connectionFailure) return true;
  return *state_.connectionFailure != "vault_timeout" && *state_.connectionFailure != "vault_access_failed";
}

bool WorkbenchRootModel::showingOnboarding() const {
  if (onboardingOpen_) return true;
  if (onboarding_.presentedThisSession) return false;
  if (!state_.isConnected || state_.starting || !state_.onboardingState) return false;
  return onboardingCompletedAt(state_.settings).isNull();
}

bool WorkbenchRootModel::showingImportOccupation() const {
  return state_.isConnected && !state_.starting && !showingOnboarding() && state_.occupationAfterImport &&
         state_.backendCapabilities && state_.backendCapabilities->contains(std::string(OnboardingOccupationView::capability)) &&
         state_.onboardingOccupation == OnboardingOccupationView::Status::unanswered && state_.onboardingState &&
         state_.onboardingState->completedAt.has_value();
}

WorkbenchContent WorkbenchRootModel::content() const {
  const bool firstRun = firstRunConnection();
  if (firstRun && state_.showsFirstRunMeeting) return WorkbenchContent::firstRunMeeting;
  if (firstRun) return WorkbenchContent::firstRunConnection;
  if (showingImportOccupation()) return WorkbenchContent::importOccupation;
  const bool ready = state_.isConnected && !state_.starting;
  if (ready && showingOnboarding()) return WorkbenchContent::onboarding;
  if (ready) return WorkbenchContent::shell;
  return WorkbenchContent::connecting;
}

WorkbenchStatusBanners WorkbenchRootModel::banners() const { return workbenchStatusBanners(state_, onboardingOpen_); }

std::optional<WorkbenchRecordingLine> WorkbenchRootModel::recordingLine() const {
  return workbenchRecordingLine(state_);
}

void WorkbenchRootModel::closeImportOccupation() { store_.endOccupationAfterImport(); }

void WorkbenchRootModel::closeOnboarding() { setOnboardingOpen(false); }

void WorkbenchRootModel::start(Task<void> task) {
  // Each press starts its own task; finished ones are only forgotten.
  std::erase_if(tasks_, [](const TaskHandle<void>& handle) { return handle.isDone(); });
  tasks_.push_back(spawn(main_, std::move(task)));
}

void WorkbenchRootModel::retry() {
  if (state_.starting) return;  // the button is disabled meanwhile
  start(refreshStore(store_));
}

void WorkbenchRootModel::showLogs() {
  store_.workbenchNavigation().openSettings(NativeSettingsPane::general, std::string("logs"));
}

void WorkbenchRootModel::dismissError() { store_.clearError(); }

void WorkbenchRootModel::approveAttention() { start(answerAttention(store_, "proactive.approve")); }

void WorkbenchRootModel::postponeAttention() { start(answerAttention(store_, "proactive.cancel")); }

void WorkbenchRootModel::setUpScreenRecording() {
  if (onShowPermissionGuide) onShowPermissionGuide();
}

void WorkbenchRootModel::retryRecordingCheck() { start(recordingCheck(store_)); }

void WorkbenchRootModel::restartApp() { start(relaunch(store_)); }

void WorkbenchRootModel::continueSetup() { setOnboardingOpen(true); }

}  // namespace kw
