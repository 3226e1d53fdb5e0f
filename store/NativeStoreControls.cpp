#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"
#include "support/async/Sleep.h"
#include "support/base/CaughtError.h"
#include "support/base/UUID.h"
#include "support/localization/Localization.h"
#include "support/preferences/SettingsKeys.h"

// The store's run-time controls: quiet, the capture hold for lock, sleep
// and quit, polling on activation, the webhook flush, and the final stop.

namespace kw {

namespace {

using namespace std::chrono_literals;

// Automatic reasons outlive their signals by this much uptime, so that a
// call that drops for a moment does not let the character speak up.
constexpr double quietClearSeconds = 30;
constexpr double manualQuietSeconds = 3600;
// The shutdown wait looks every 10 ms and gives up this long before the deadline.
constexpr auto shutdownPoll = 10ms;
constexpr double shutdownMargin = 0.25;

// Settles the sampler after a suspension, then always ends the attempt.
Task<std::exception_ptr> settleSampler(std::shared_ptr<NativeCaptureSampler> sampler, std::int64_t now) {
  std::exception_ptr failed;
  try {
    co_await sampler->prepareForTransfer(now);
  } catch (...) {
    failed = std::current_exception();
  }
  sampler->finishShutdownAttempt(now);
  co_return failed;
}

Task<void> prepareSamplerForShutdown(std::shared_ptr<NativeCaptureSampler> sampler, std::int64_t now,
                                     std::shared_ptr<bool> finished) {
  try {
    co_await sampler->prepareForShutdown(now);
  } catch (...) {
    // Whether the quit may go on rests only on the facts left unsent.
  }
  *finished = true;
}

}  // namespace

std::int64_t NativeStore::wallMilliseconds() const {
  const auto since = executor().clock().wallNow().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// --- Quiet ---

void NativeStore::updateQuietSignals(const std::set<std::string>& signals) {
  KW_CHECK_SEQUENCE(sequence_);
  quietSignals = signals;
  NativeQuietState next = *quietState_;

  std::optional<double> until;
  if (const auto found = localPreferences.find(settingsKey::quietUntil); found != localPreferences.end()) {
    until = found->second.number();
  }
  const auto automatic = localPreferences.find(settingsKey::quietAutomaticEnabled);
  const bool automaticOff = automatic != localPreferences.end() && automatic->second.boolean() == false;

  const Clock& clock = executor().clock();
  const auto now = std::chrono::time_point_cast<NativeQuietState::Date::duration>(clock.wallNow());
  const double uptime = clock.uptimeSeconds();

  next.manualUntil.reset();
  if (until) {
    const NativeQuietState::Date end(
        std::chrono::duration_cast<NativeQuietState::Date::duration>(durationFromSeconds(*until)));
    if (end > now) next.manualUntil = end;
  }

  if (automaticOff) {
    next.automaticReasons.clear();
    next.clearSince.reset();
  } else if (!signals.empty()) {
    next.automaticReasons = signals;
    next.clearSince.reset();
  } else if (!next.automaticReasons.empty()) {
    if (!next.clearSince) next.clearSince = uptime;
    if (uptime - *next.clearSince >= quietClearSeconds) {
      next.automaticReasons.clear();
      next.clearSince.reset();
    }
  }
  if (next == *quietState_) return;

  const std::set<std::string> before = quietState_->reasonCodes();
  quietState_.set(next);
  const std::set<std::string> after = quietState_->reasonCodes();
  for (const std::string& code : before) {
    if (!after.contains(code)) diagnostics->write("info", "quiet.exited", {{"code", JSONValue(code)}});
  }
  for (const std::string& code : after) {
    if (!before.contains(code)) diagnostics->write("info", "quiet.entered", {{"code", JSONValue(code)}});
  }
  if (next.isQuiet() && ambientDelivery) {
    // Held: showing the error must not release the player under us.
    const std::shared_ptr<NativeAmbientDelivery> player = ambientDelivery;
    try {
      player->quietBegan();
    } catch (...) {
      showError(std::current_exception(), "update_quiet_signals");
    }
    // What already plays stops too, not only what would start.
    if (player->playing()) player->cancelPlayback();
  }
  resetWorkPolling();
  if (onQuietChanged) onQuietChanged();
}

Task<void> NativeStore::toggleManualQuiet() {
  KW_CHECK_SEQUENCE(sequence_);
  Params patch;
  if (!quietState_->manualUntil) {
    const double now = std::chrono::duration<double>(executor().clock().wallNow().time_since_epoch()).count();
    patch.insert_or_assign(settingsKey::quietUntil, JSONValue(now + manualQuietSeconds));
  } else {
    patch.insert_or_assign(settingsKey::quietUntil, JSONValue(0));
  }
  co_await patchSettings(std::move(patch));
}

// --- Capture hold ---

void NativeStore::suspendCapture() {
  KW_CHECK_SEQUENCE(sequence_);
  const bool already = std::exchange(captureSuspended, true);
  captureHeldByLock_ = true;
  if (!already && captureSampler) {
    const std::int64_t now = wallMilliseconds();
    try {
      captureSampler->pauseForSuspension(now);
    } catch (...) {
      setCaptureFailure(std::current_exception(), "suspend.pause");
    }
    // An earlier settling keeps running; the unlock waits for the newest.
    captureSuspensionTask = spawn(executor(), settleSuspendedCapture(captureSampler, now, life_.token()));
  }
  haltSessionHelpers();
  // The work loop keeps the profile present; it runs with capture held.
  if (backendSession && *isConnected) startDeviceReads(backendSession);
}

void NativeStore::haltSessionHelpers() {
  if (deviceReadTask) deviceReadTask->cancel();
  deviceReadTask.reset();
  deviceReadRunner.reset();
  stopWebhook();
  if (ambientDelivery) ambientDelivery->stop();
  ambientDelivery.reset();
  // The receiver object stays: it is resumed, not made again.
  if (agentHooks) agentHooks->stop();
}

Task<void> NativeStore::settleSuspendedCapture(std::shared_ptr<NativeCaptureSampler> sampler, std::int64_t now,
                                               LivenessToken alive) {
  Task<std::exception_ptr> settling = settleSampler(std::move(sampler), now);
  const std::exception_ptr failed = co_await settling;
  if (failed && alive && !isCancellation(failed)) setCaptureFailure(failed, "suspend.settle");
}

Task<void> NativeStore::unlockCapture() {
  KW_CHECK_SEQUENCE(sequence_);
  const LivenessToken alive = life_.token();
  // The machine woke or the user is back: a connection that failed for
  // want of the network is worth trying now. Nothing on this system tells
  // when the network itself comes back; the retry's own waits cover that.
  retryConnectionNow();
  if (captureSuspensionTask) {
    const TaskHandle<void> settling = *captureSuspensionTask;
    try {
      co_await settling.join();
    } catch (...) {
      // A cancelled caller is told below; the settling reports its own failure.
    }
    if (!alive) co_return;
  }
  const bool cancelled = co_await isCancelled();
  if (cancelled) co_return;
  captureSuspensionTask.reset();
  captureShutdownPending = false;
  captureSuspended = false;
  captureHeldByLock_ = false;
  flushWebhook(true);
  if (backendSession && *isConnected) {
    const Session session = backendSession;
    startDeviceReads(session);
    co_await resumeAgentHooks(session);
    if (!alive) co_return;
  }
  co_await resumeCapture();
}

void NativeStore::setCaptureFailure(const std::exception_ptr& error, const std::string& stage) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::string code = failureCode(error);
  const bool same = captureFailureCode == code;
  captureFailure = errorDescription(error);
  captureFailureKind =
      readCaught<NativeOCRUnavailable>(error, [](const auto& unavailable) { return unavailable.code; });
  captureFailureCode = code;
  if (!same) recordFailure("capture.blocked", code, stage, "error");
}

void NativeStore::clearCaptureFailure(const std::string& stage) {
  KW_CHECK_SEQUENCE(sequence_);
  if (captureFailureCode) {
    diagnostics->write("info", "capture.recovered",
                       {{"code", JSONValue(*captureFailureCode)}, {"stage", JSONValue(stage)}});
  }
  captureFailure.reset();
  captureFailureKind.reset();
  captureFailureCode.reset();
}

// --- Polling and webhooks ---

void NativeStore::pollingDidActivate() {
  KW_CHECK_SEQUENCE(sequence_);
  resetWorkPolling();
  if (!*isConnected) return;
  periodicRefreshElapsed = 0;
  spawn(executor(), activatedRefresh(life_.token()));
}

Task<void> NativeStore::activatedRefresh(LivenessToken alive) {
  if (!alive || !*isConnected) co_return;
  flushWebhook(true);
  co_await refresh(true);
}

void NativeStore::flushWebhook(bool refreshConfiguration) {
  KW_CHECK_SEQUENCE(sequence_);
  if (webhookTask && !webhookTask->isDone()) return;
  if (!backendSession || !backendSession->capabilities().contains("integrations.webhook")) return;
  if (!*isConnected || captureSuspended) return;
  webhookTask = spawn(executor(), sendWebhookTasks(backendSession, refreshConfiguration, webhookEpoch, life_.token()));
}

Task<void> NativeStore::sendWebhookTasks(Session session, bool refreshConfiguration, std::string epoch,
                                         LivenessToken alive) {
  if (!alive) co_return;
  std::exception_ptr failed;
  try {
    requireWebhookConfiguration();
    // Held here: a stop releases the store's reference while this waits.
    const std::shared_ptr<NativeWebhookConfiguration> configuration = webhookConfiguration;
    if (refreshConfiguration && !configuration->busy) {
      configuration->busy = true;
      std::exception_ptr readFailed;
      try {
        co_await configuration->readCurrent();
      } catch (...) {
        readFailed = std::current_exception();
      }
      configuration->busy = false;
      if (readFailed) std::rethrow_exception(readFailed);
    }
    co_await checkCancellation();
    if (alive && backendSession == session && *isConnected && !captureSuspended) {
      publishWebhook(*configuration);
      NativeWebhookRunner& made = requireWebhookRunner(session, *configuration);
      std::shared_ptr<NativeWebhookRunner> runner =
          webhookRunner.get() == &made ? webhookRunner : std::shared_ptr<NativeWebhookRunner>();
      if (runner) co_await runner->poll();
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (!alive) co_return;
  // After a stop the flush is detached: what it meets then is nobody's error.
  const bool cancelled = co_await isCancelled();
  if (failed && !isCancellation(failed) && !cancelled) showError(failed, "flush_webhook");
  if (webhookEpoch == epoch) webhookTask.reset();
}

void NativeStore::stopWebhook() {
  KW_CHECK_SEQUENCE(sequence_);
  webhookEpoch = makeUUID();
  if (webhookTask) webhookTask->cancel();
  webhookTask.reset();
  webhookRunner.reset();
  webhookConfiguration.reset();
}

// --- Shutdown ---

Task<bool> NativeStore::prepareForShutdown(double deadline) {
  KW_CHECK_SEQUENCE(sequence_);
  const LivenessToken alive = life_.token();
  captureSuspended = true;
  captureShutdownPending = true;
  if (!captureSampler) co_return true;
  const std::shared_ptr<NativeCaptureSampler> sampler = captureSampler;
  const auto finished = std::make_shared<bool>(false);
  Executor& main = executor();
  const TaskHandle<void> preparation = spawn(main, prepareSamplerForShutdown(sampler, wallMilliseconds(), finished));
  while (!*finished && deadline - shutdownMargin > main.clock().uptimeSeconds()) {
    try {
      co_await sleep(shutdownPoll);
    } catch (const CancellationError&) {
      break;
    }
  }
  preparation.cancel();
  if (!alive) co_return false;
  sampler->finishShutdownAttempt(wallMilliseconds());
  if (!sampler->hasUnsubmittedFacts()) co_return true;

  pendingErrorContext = std::make_pair(std::string("shutdown_activity_pending"), std::string("prepare_for_shutdown"));
  setError(NativeLocalization::text("仍有未发送的活动记录，已暂停采集。请恢复连接后重试退出。",
                                    NativeLocalization::language()));
  // The program keeps running: without a lock or sleep holding capture,
  // webhooks, hooks, deliveries and capture go on again.
  if (!captureHeldByLock_) spawn(main, releaseShutdownHold(alive));
  co_return false;
}

Task<void> NativeStore::releaseShutdownHold(LivenessToken alive) {
  if (!alive || captureHeldByLock_) co_return;
  co_await unlockCapture();
}

void NativeStore::stop() {
  KW_CHECK_SEQUENCE(sequence_);
  // The quit sequence and the program's end both stop the store; the
  // second call finds nothing left to do.
  if (stopped_) return;
  stopped_ = true;
  diagnostics->write("info", "client.stopped");
  cancelConnectionRetry();
  stopBusinessConnection();
  workspaceVisible.set(false);
  settingsVisible.set(false);
  if (profileImporter) profileImporter->stop();
  if (official) official->stop();
}

}  // namespace kw
