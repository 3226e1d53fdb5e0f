#include "app/firstrun/NativeFirstRunFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/design/BrannockPerform.h"

namespace kw {

namespace NativeFirstRunFrameRules {

std::array<Dot, 5> progressDots(NativeFirstRunPose pose) noexcept {
  const int step = NativeFirstRunPoses::progressStep(pose);
  std::array<Dot, 5> dots{};
  for (int i = 0; i < 5; ++i) dots[i] = i < step ? Dot::done : i == step ? Dot::current : Dot::empty;
  return dots;
}

bool showsLanguageChoice(NativeFirstRunPose pose) noexcept { return pose == NativeFirstRunPose::meeting; }

double headSize(double width) noexcept { return std::min(0.18 * width, 86.0); }

bool bubbleWaiting(NativeFirstRunPose pose, const NativeFirstRunReading& store) {
  return pose == NativeFirstRunPose::done && !(store.onboardingState && store.onboardingState->welcome);
}

double lineFontSize(bool waiting) noexcept { return waiting ? 12 : 15; }

double bubbleTrailingPadding(NativeFirstRunPose pose) noexcept {
  return pose == NativeFirstRunPose::meeting ? 18 + 19 : 18;
}

double typingDotLift(int index, double seconds, bool reduceMotion) noexcept {
  if (reduceMotion) return 0;
  return 3 * std::max(0.0, std::sin(2 * std::numbers::pi * (seconds / 1.3 - index / 10.0)));
}

std::string_view stepResult(const NativeFirstRunReading& store) noexcept { return store.error ? "failed" : "success"; }

std::string_view closingResult(NativeFirstRunPose pose, const NativeFirstRunReading& store) noexcept {
  if (store.error) return "failed";
  if (store.onboardingState && store.onboardingState->completedAt) return "success";
  switch (pose) {
    case NativeFirstRunPose::about:
    case NativeFirstRunPose::recording:
    case NativeFirstRunPose::permission:
    case NativeFirstRunPose::done:
      return "skipped";
    case NativeFirstRunPose::account:
    case NativeFirstRunPose::settle:
      return store.isConnected ? "success" : "skipped";
    case NativeFirstRunPose::meeting:
      return store.isConnected || !store.showsFirstRunMeeting ? "success" : "skipped";
  }
  return "skipped";
}

std::optional<std::string> welcomeTaskKey(NativeFirstRunPose pose, const NativeFirstRunReading& store) {
  if (pose != NativeFirstRunPose::done || !store.onboardingWelcome) return std::nullopt;
  return store.onboardingWelcome->id;
}

}  // namespace NativeFirstRunFrameRules

namespace {

Task<void> announceWelcome(NativeFirstRunStore& store, NativeFirstRunPose pose) {
  if (pose != NativeFirstRunPose::done) co_return;
  const auto view = store.firstRunReading().onboardingState;
  if (!view || !view->welcome) co_return;
  auto seen = store.onboardingWelcomeDidAppear(view->welcome->id);
  co_await seen;
}

Task<void> previewVoice(NativeFirstRunStore& store) {
  auto perform = brannockPerform(store.pageCommands(), "voice.preview", {}, false);
  (void)co_await perform;
}

}  // namespace

NativeFirstRunFrameModel::NativeFirstRunFrameModel(NativeFirstRunStore& store, Executor& main)
    : store_(store), main_(main) {
  storeSubscription_ = store_.onFirstRunWillChange([this] {
    // The signal comes before the change: read it once the change is made.
    if (followPosted_ || !visible_) return;
    followPosted_ = true;
    main_.post([this, alive = liveness_.token()] {
      if (!alive) return;
      followPosted_ = false;
      followWelcome();
    });
  });
}

NativeFirstRunFrameModel::~NativeFirstRunFrameModel() {
  if (welcomeTask_) welcomeTask_->cancel();
}

void NativeFirstRunFrameModel::appear(NativeFirstRunPose pose) {
  pose_ = pose;
  visible_ = true;
  store_.showOnboardingStep(std::string(NativeFirstRunPoses::rawValue(pose)),
                            NativeFirstRunFrameRules::stepResult(store_.firstRunReading()));
  welcomeKey_.reset();
  welcomeTask_.reset();
  followWelcome();
}

void NativeFirstRunFrameModel::setPose(NativeFirstRunPose pose) {
  if (pose == pose_) return;
  pose_ = pose;
  if (!visible_) return;
  store_.showOnboardingStep(std::string(NativeFirstRunPoses::rawValue(pose)),
                            NativeFirstRunFrameRules::stepResult(store_.firstRunReading()));
  followWelcome();
}

void NativeFirstRunFrameModel::disappear() {
  if (!visible_) return;
  visible_ = false;
  store_.showOnboardingStep(std::nullopt, NativeFirstRunFrameRules::closingResult(pose_, store_.firstRunReading()));
  if (welcomeTask_) welcomeTask_->cancel();
  welcomeTask_.reset();
  welcomeKey_.reset();
}

void NativeFirstRunFrameModel::selectLanguage(std::string_view identifier) {
  store_.selectFirstRunLanguage(std::string(identifier));
}

void NativeFirstRunFrameModel::playVoice() {
  // Not tied to the page: the preview runs to its end even when it leaves.
  (void)spawn(main_, previewVoice(store_));
}

void NativeFirstRunFrameModel::followWelcome() {
  if (!visible_) return;
  std::optional<std::string> key = NativeFirstRunFrameRules::welcomeTaskKey(pose_, store_.firstRunReading());
  if (welcomeTask_ && key == welcomeKey_) return;
  if (welcomeTask_) welcomeTask_->cancel();
  welcomeKey_ = std::move(key);
  welcomeTask_ = spawn(main_, announceWelcome(store_, pose_));
}

}  // namespace kw
