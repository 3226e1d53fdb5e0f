#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "services/NativeFailureCode.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/base/CaughtError.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/localization/Localization.h"
#include "support/log/UTCTimestamp.h"
#include "support/preferences/SettingsKeys.h"

// The store's side of the backend's onboarding conversation and of the two
// first-run questions. The backend owns the state; the store runs the step
// the pages ask for against the session it started with, publishes what
// comes back, and decides when the character's welcome line is due.
//
// Every operation keeps the session it started with and writes published
// state after a wait only while that session is still bound and connected.

namespace kw {

namespace {

using Chapter = OnboardingView::Chapter;

// A refresh drops, without a word, the waits it gave up on itself: a
// cancelled task, or a request this side cancelled before any answer could
// have changed the backend.
bool isSilentRefreshFailure(const std::exception_ptr& failure) {
  if (NativeFailureCode::classify(failure).cancelled()) return true;
  const std::optional<BackendFailure> backend = caughtAs<BackendFailure>(failure);
  return backend && backend->code() == "cancelled_locally" && !backend->outcomeUnknown();
}

// A backend that does not offer a question never hears of it.
bool offers(const NativeBackendSession& session, std::string_view capability) {
  return session.capabilities().contains(std::string(capability));
}

// Whether a read failed because its own task was cancelled: the error
// itself, or the transfer the cancellation broke off.
Task<bool> wasCancelled(std::exception_ptr failure) {
  if (NativeFailureCode::classify(failure).cancelled()) co_return true;
  co_return co_await isCancelled();
}

// The local mirror the application and the recording rules read to know
// whether onboarding is finished.
JSONValue onboardingMirror(const OnboardingView& view) {
  return JSONValue::object(
      {{"chapter", view.chapter ? JSONValue(std::string(OnboardingView::text(*view.chapter))) : JSONValue()},
       {"completedAt", view.completedAt ? JSONValue(formatUTCDateTime(*view.completedAt)) : JSONValue()}});
}

}  // namespace

// --- Conversation steps ---

Task<void> NativeStore::performOnboarding(OnboardingStep step) {
  const Session session = backendSession;
  if (!session || !onboardingState->has_value() || *onboardingBusy) co_return;
  onboardingBusy.set(true);
  const OnboardingView current = **onboardingState;
  std::exception_ptr failure;
  try {
    auto run = step(current, session);
    OnboardingView next = co_await run;
    auto publish = publishOnboardingAndCheck(std::move(next), session);
    co_await publish;
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing the failed step returned is shown.
  if (failure) {
    auto recover = recoverOnboarding(failure, "perform_onboarding");
    co_await recover;
  }
  onboardingBusy.set(false);
}

Task<void> NativeStore::recoverOnboarding(std::exception_ptr failure, std::string stage) {
  showError(failure, stage);
  // A step never retries by itself; the refresh brings the published state
  // back in line with the backend.
  auto refresh = refreshOnboarding();
  co_await refresh;
}

Task<void> NativeStore::publishOnboardingAndCheck(OnboardingView view, Session session) {
  auto publish = publishOnboarding(std::move(view), session);
  co_await publish;
  // The step or the read may have finished or started the journaled check.
  if (!stillServes(session)) co_return;
  auto lookup = session->pendingBackendCheck();
  std::optional<PendingBackendCheck> pending = co_await lookup;
  if (stillServes(session)) pendingOnboardingCheck.set(std::move(pending));
}

Task<void> NativeStore::publishOnboarding(OnboardingView view, Session session) {
  if (!stillServes(session)) throw CancellationError();
  onboardingState.set(view);
  JSONValue::Object current = settings->isObject() ? settings->dictionary() : JSONValue::Object{};
  current.insert_or_assign(settingsKey::onboarding, onboardingMirror(view));
  publishSettings(JSONValue(std::move(current)));

  const std::optional<OnboardingView::Welcome>& offered = view.welcome;
  if (offered && !offered->acknowledgedAt && offered->deliveryAllowed) {
    auto ask = session->welcomeWasDisplayed(offered->id);
    const bool displayed = co_await ask;
    if (!stillServes(session)) throw CancellationError();
    if (!displayed) {
      onboardingWelcome.set(OnboardingView::Welcome{offered->id, offered->text, std::nullopt, true});
      co_return;
    }
  }
  // A welcome still on its way to the character stays while the backend
  // offers the same one unacknowledged; anything else ends it.
  const std::optional<OnboardingView::Welcome>& shown = *onboardingWelcome;
  const bool keep = shown && offered && shown->id == offered->id && !offered->acknowledgedAt;
  if (!keep) onboardingWelcome.set(std::nullopt);
}

Task<void> NativeStore::setOnboardingChapter(std::string chapter) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::optional<Chapter> named = OnboardingView::chapterNamed(chapter);
  if (!named) co_return;
  auto step = performOnboarding([chosen = *named](OnboardingView current, Session session) {
    return session->onboardingCommand(OnboardingAction{chosen}, current.revision, makeUUID());
  });
  co_await step;
}

Task<void> NativeStore::checkOnboardingBackend() {
  KW_CHECK_SEQUENCE(sequence_);
  auto step = performOnboarding(
      [](OnboardingView current, Session session) { return session->checkBackend(current.revision); });
  co_await step;
}

Task<void> NativeStore::recoverOnboardingBackend() {
  KW_CHECK_SEQUENCE(sequence_);
  auto step = performOnboarding([](OnboardingView, Session session) { return session->recoverBackendCheck(); });
  co_await step;
}

Task<void> NativeStore::startNewOnboardingBackendCheckAfterUnknown() {
  KW_CHECK_SEQUENCE(sequence_);
  auto step =
      performOnboarding([](OnboardingView, Session session) { return session->startNewBackendCheckAfterUnknown(); });
  co_await step;
}

Task<void> NativeStore::prepareOnboarding(bool observe) {
  KW_CHECK_SEQUENCE(sequence_);
  auto step = performOnboarding([this, observe](OnboardingView current, Session session) {
    return recordingChoiceStep(observe, std::move(current), std::move(session));
  });
  co_await step;
}

Task<void> NativeStore::completeOnboarding() {
  KW_CHECK_SEQUENCE(sequence_);
  auto step = performOnboarding([this](OnboardingView current, Session session) {
    return completionStep(std::move(current), std::move(session));
  });
  co_await step;
}

Task<OnboardingView> NativeStore::recordingChoiceStep(bool observe, OnboardingView current, Session session) {
  // Choosing to be observed is the answer to the one-time notice about it.
  if (observe) markForegroundNoticeShown();
  Params patch{{settingsKey::debug, JSONValue::object({{settingsKey::activitySamplingEnabled, observe}})}};
  auto patched = patchSettings(std::move(patch), std::string("onboarding"));
  co_await patched;
  // The patch shows its own failure; the step fails with the same text.
  if (error_->has_value()) throw NativeError(**error_);
  if (!stillServes(session)) throw CancellationError();

  if (!observe) {
    auto paused = session->onboardingCommand(OnboardingAction{OnboardingView::RecordingChoice::paused},
                                             current.revision, makeUUID());
    co_return co_await paused;
  }
  requireCaptureSampler();
  // Held here: a stop while the sample runs may let go of the store's own.
  const std::shared_ptr<NativeCaptureSampler> sampler = captureSampler;
  const std::int64_t now =
      std::chrono::floor<std::chrono::milliseconds>(executor().clock().wallNow()).time_since_epoch().count();
  auto sample = sampler->sample(now, 0.2, onCaptureScreen);
  co_await sample;
  scheduleCapture(*sampler);
  // Capture, text recognition and redaction are proved by the one probe.
  const bool probed = sampler->probeSucceeded();
  auto checked = session->onboardingCommand(
      OnboardingAction{OnboardingAction::DeviceCheck{probed, probed, probed, sampler->running()}}, current.revision,
      makeUUID());
  const OnboardingView afterCheck = co_await checked;
  auto prepared = session->onboardingCommand(OnboardingAction{OnboardingView::RecordingChoice::recording},
                                             afterCheck.revision, makeUUID());
  co_return co_await prepared;
}

Task<OnboardingView> NativeStore::completionStep(OnboardingView current, Session session) {
  if (!current.welcome) throw NativeError("onboarding_welcome_missing");
  const OnboardingView::Welcome welcome = *current.welcome;
  std::int64_t revision = current.revision;
  if (!welcome.acknowledgedAt) {
    // The backend takes the acknowledgement only for a welcome the user can
    // have seen: one this device recorded as displayed.
    auto ask = session->welcomeWasDisplayed(welcome.id);
    if (!co_await ask) throw NativeError("onboarding_welcome_not_displayed");
    auto acknowledge = session->onboardingCommand(OnboardingAction{OnboardingAction::AcknowledgeWelcome{welcome.id}},
                                                  revision, makeUUID());
    const OnboardingView acknowledged = co_await acknowledge;
    revision = acknowledged.revision;
  }
  auto complete =
      session->onboardingCommand(OnboardingAction{OnboardingAction::Complete{welcome.id}}, revision, makeUUID());
  co_return co_await complete;
}

// --- Refresh, consent and the welcome ---

Task<void> NativeStore::refreshOnboarding() {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !*isConnected) co_return;
  std::exception_ptr failure;
  try {
    auto readConsent = session->modelSharingConsent();
    ModelSharingConsent consent = co_await readConsent;
    if (!stillServes(session)) co_return;
    modelSharingConsent.set(std::move(consent));
    auto read = session->onboarding();
    OnboardingView view = co_await read;
    auto publish = publishOnboardingAndCheck(std::move(view), session);
    co_await publish;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!isSilentRefreshFailure(failure) && stillServes(session)) showError(failure, "refresh_onboarding");
    co_return;
  }
  if (firstRunState->meetingSeenAt) {
    auto reconcile = reconcileFirstRun();
    co_await reconcile;
  }
}

Task<void> NativeStore::setModelSharingConsent(bool enabled) {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !modelSharingConsent->has_value() || *onboardingBusy) co_return;
  onboardingBusy.set(true);
  std::exception_ptr failure;
  try {
    auto update = session->updateModelSharingConsent(enabled, (*modelSharingConsent)->revision, makeUUID());
    ModelSharingConsent changed = co_await update;
    if (stillServes(session)) modelSharingConsent.set(std::move(changed));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    auto recover = recoverOnboarding(failure, "set_model_sharing_consent");
    co_await recover;
  }
  onboardingBusy.set(false);
}

Task<void> NativeStore::onboardingWelcomeDidAppear(std::string welcomeId) {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !onboardingWelcome->has_value() || (*onboardingWelcome)->id != welcomeId) co_return;
  std::exception_ptr failure;
  try {
    auto record = session->recordWelcomeDisplayed(welcomeId);
    co_await record;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showError(failure, "onboarding_welcome_did_appear");
}

// --- The first-run questions ---

Task<void> NativeStore::refreshOnboardingOccupation() {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !*isConnected || !offers(*session, OnboardingOccupationView::capability)) co_return;
  std::exception_ptr failure;
  try {
    auto read = session->onboardingOccupation();
    OnboardingOccupationView view = co_await read;
    if (stillServes(session)) onboardingOccupation.set(std::move(view));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !co_await wasCancelled(failure)) diagnostics->write("warn", "onboarding.occupation.read_failed");
}

Task<void> NativeStore::refreshOnboardingAddress() {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !*isConnected || !offers(*session, OnboardingAddressView::capability)) co_return;
  std::exception_ptr failure;
  try {
    auto read = session->onboardingAddress();
    OnboardingAddressView view = co_await read;
    if (stillServes(session)) onboardingAddress.set(std::move(view));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !co_await wasCancelled(failure)) {
    diagnostics->write("warn", "onboarding.address.read_failed",
                       {{"code", failureCode(failure)}, {"stage", "onboarding"}});
  }
}

Task<bool> NativeStore::answerOnboardingOccupation(std::optional<std::vector<std::string>> categories,
                                                   std::optional<std::string> other, std::string source) {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !*isConnected || !offers(*session, OnboardingOccupationView::capability) || *occupationBusy) {
    co_return false;
  }
  occupationBusy.set(true);
  const std::string language = NativeLocalization::resolve(interfaceLanguage(), preferredLanguages());
  bool settled = false;
  bool failed = false;
  try {
    auto answer =
        session->answerOnboardingOccupation(std::move(source), language, std::move(categories), std::move(other));
    OnboardingOccupationView view = co_await answer;
    if (stillServes(session)) {
      settled = view.status != OnboardingOccupationView::Status::unanswered;
      onboardingOccupation.set(std::move(view));
    }
  } catch (...) {
    failed = true;
  }
  occupationBusy.set(false);
  if (failed) diagnostics->write("warn", "onboarding.occupation.answer_failed");
  co_return settled;
}

Task<bool> NativeStore::answerOnboardingAddress(std::string value) {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !*isConnected || !offers(*session, OnboardingAddressView::capability) || *addressBusy) {
    co_return false;
  }
  addressBusy.set(true);
  const std::string language = NativeLocalization::resolve(interfaceLanguage(), preferredLanguages());
  bool settled = false;
  std::exception_ptr failure;
  try {
    auto answer = session->answerOnboardingAddress(language, std::move(value));
    OnboardingAddressView view = co_await answer;
    if (stillServes(session)) {
      settled = view.status == OnboardingAddressView::Status::answered;
      onboardingAddress.set(std::move(view));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  addressBusy.set(false);
  if (failure) {
    diagnostics->write("warn", "onboarding.address.answer_failed",
                       {{"code", failureCode(failure)}, {"stage", "onboarding"}});
  }
  co_return settled;
}

}  // namespace kw
