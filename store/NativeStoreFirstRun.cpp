#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "store/NativeOnboardingPresentation.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"
#include "support/localization/Localization.h"
#include "support/localization/NativeLanguage.h"
#include "support/log/UTCTimestamp.h"
#include "support/preferences/SettingsKeys.h"
#include "support/text/Text.h"

// The first run as the store sees it: the meeting before the profile has
// an account, kept on the device in "first-run.json", and the
// reconciliation that carries what the meeting recorded (the language the
// user had, and how far the conversation got) into the connected profile.

namespace kw {

namespace {

// The first-run state decides before any session exists, so it names the
// chapters with its own type.
OnboardingChapter firstRunChapter(OnboardingView::Chapter chapter) {
  switch (chapter) {
    case OnboardingView::Chapter::meeting:
      return OnboardingChapter::meeting;
    case OnboardingView::Chapter::settling:
      return OnboardingChapter::settling;
    case OnboardingView::Chapter::trust:
      return OnboardingChapter::trust;
    case OnboardingView::Chapter::connect:
      return OnboardingChapter::connect;
    case OnboardingView::Chapter::movein:
      return OnboardingChapter::movein;
  }
  return OnboardingChapter::meeting;
}

}  // namespace

bool NativeStore::showsFirstRunMeeting() const {
  KW_CHECK_SEQUENCE(sequence_);
  return *firstRunConnectionFlow && !inactiveProfile->has_value() && !*isConnected && !*starting &&
         !bindingFileExists() && !pendingPairingID() && !pendingProfileImport->has_value() &&
         !firstRunState->meetingSeenAt;
}

bool NativeStore::writeFirstRunState(const NativeFirstRunState& state, std::string_view stage) {
  try {
    state.write(clientFolder());
    return true;
  } catch (...) {
    // The meeting goes on either way; the next successful write catches up.
    NativeObservability::failure(NativeObservability::sinkFor(diagnostics), "warn", "first_run.state_write_failed",
                                 std::current_exception(), stage, observability());
    return false;
  }
}

void NativeStore::selectFirstRunLanguage(const std::string& language) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!text::isOneOf(language, {"zh-CN", "en-US", "ja-JP"})) return;
  NativeLanguage::shared().apply(language);
  NativeFirstRunState next = *firstRunState;
  next.languageBeforeAccount = language;
  firstRunState.set(next);
  writeFirstRunState(next, "language");
}

void NativeStore::finishFirstRunMeeting() {
  KW_CHECK_SEQUENCE(sequence_);
  NativeFirstRunState next = *firstRunState;
  // The language in force during the meeting is remembered even when the
  // user chose none.
  if (!next.languageBeforeAccount) {
    next.languageBeforeAccount =
        NativeLocalization::resolve(NativeLanguage::shared().identifier(), preferredLanguages());
  }
  if (!next.meetingSeenAt) {
    next.meetingSeenAt = formatUTCDateTime(
        std::chrono::floor<std::chrono::milliseconds>(executor().clock().wallNow()).time_since_epoch().count());
  }
  firstRunState.set(next);
  writeFirstRunState(next, "meeting");
  setError(std::nullopt);
}

void NativeStore::applyAccountLanguage() {
  const JSONValue* language = settings->find(settingsKey::uiLanguage);
  NativeLanguage::shared().apply(language && language->isString() ? *language->string() : "system");
}

bool NativeStore::clearRememberedLanguage() {
  if (!firstRunState->languageBeforeAccount) return true;
  // Published only once written: a failed clearing keeps the language, and
  // the next reconciliation tries again.
  const NativeFirstRunState next{firstRunState->meetingSeenAt, std::nullopt};
  if (!writeFirstRunState(next, "reconcile")) return false;
  firstRunState.set(next);
  return true;
}

Task<bool> NativeStore::reconcileFirstRun() {
  KW_CHECK_SEQUENCE(sequence_);
  if (*reconcilingFirstRun || !backendSession || !*isConnected || !activeProfileRoot || !onboardingState->has_value() ||
      *onboardingBusy) {
    co_return false;
  }
  if ((*onboardingState)->completedAt) {
    applyAccountLanguage();
    co_return clearRememberedLanguage();
  }

  reconcilingFirstRun.set(true);
  // The steps run with a clean error, so that a failing backend step shows
  // up as an error set here; the user ends up with the text from before.
  const std::optional<std::string> earlierError = *error_;
  setError(std::nullopt);
  bool settled = false;
  try {
    auto carry = carryFirstRunIntoAccount(backendSession);
    settled = co_await carry;
  } catch (...) {
    // The steps report their own failures; whatever escapes them leaves the
    // first run to the next attempt.
  }
  reconcilingFirstRun.set(false);
  restoringError = true;
  setError(earlierError);
  restoringError = false;
  co_return settled;
}

Task<bool> NativeStore::carryFirstRunIntoAccount(Session session) {
  const OnboardingView& view = **onboardingState;
  const NativeFirstRunState::ReconcileSteps steps =
      firstRunState->reconcileSteps(view.chapter ? std::optional(firstRunChapter(*view.chapter)) : std::nullopt, false);

  if (steps.backfillLanguage) {
    auto patch = patchSettings({{settingsKey::uiLanguage, JSONValue(*steps.backfillLanguage)}}, std::nullopt);
    co_await patch;
    const JSONValue* applied = settings->find(settingsKey::uiLanguage);
    if (error_->has_value() || !applied || *applied != JSONValue(*steps.backfillLanguage)) co_return false;
  }
  if (!stillServes(session) || co_await isCancelled()) co_return false;
  applyAccountLanguage();

  if (steps.advanceToTrust) {
    auto walk = NativeOnboardingPresentation::advanceChapters(*this, "trust");
    co_await walk;
    if (error_->has_value() || !onboardingState->has_value() ||
        (*onboardingState)->chapter != OnboardingView::Chapter::trust) {
      co_return false;
    }
  }
  if (!stillServes(session) || co_await isCancelled()) co_return false;
  co_return clearRememberedLanguage();
}

}  // namespace kw
