#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeActivityAnalysis.h"
#include "store/NativeCollectionRules.h"
#include "store/NativeModelConfiguration.h"
#include "store/NativeStore.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/files/CheckedFile.h"
#include "support/json/JSON.h"
#include "support/music/NativeMusicListener.h"
#include "support/preferences/SettingsKeys.h"

// The helpers the store owns for a bound session (ambient deliveries, the
// coding-agent hook receiver, webhooks, the screen sampler, the model
// configuration and the music listener) and the functions they are made
// with. Each function holds the session of the moment it was made and
// reaches the store only while the store lives: a helper made for one
// binding never acts on another.

namespace kw {

namespace {

JSONValue::Object objectOf(const JSONValue& value) {
  return value.isObject() ? value.dictionary() : JSONValue::Object{};
}

// A whole number of a setting, or the default when the setting is not a
// finite number that fits (a fraction is cut toward zero).
std::int64_t wholeSetting(const JSONValue& value, std::int64_t fallback) {
  const std::optional<double> number = value.number();
  if (!number || !std::isfinite(*number)) return fallback;
  return exactInt64(std::trunc(*number)).value_or(fallback);
}

// The patch that turns sampling off when the account withdrew its consent.
NativeStore::Params consentWithdrawn() {
  return NativeStore::Params{{settingsKey::debug, JSONValue::object({{settingsKey::activitySamplingEnabled, false}})}};
}

void logCode(NativeRuntimeLog& log, const char* level, const char* event, const std::string& code) {
  log.write(level, event, {{"code", JSONValue(code)}});
}

// The account's recording permission, or the failure of its read.
Task<std::pair<std::optional<ScreenCapturePermission>, std::exception_ptr>> readPermission(
    std::shared_ptr<NativeBackendSession> session) {
  std::pair<std::optional<ScreenCapturePermission>, std::exception_ptr> outcome;
  try {
    outcome.first = co_await session->screenCapturePermission();
  } catch (...) {
    outcome.second = std::current_exception();
  }
  co_return outcome;
}

// Whether the user's own switch of the receiver is on.
bool receiverSwitchOn(const NativeAgentHooks& hooks) {
  // Held: `find` points into the settings it searched.
  const JSONValue settings = hooks.publicSettings();
  const JSONValue* enabled = settings.find(settingsKey::enabled);
  return enabled && *enabled == JSONValue(true);
}

// The account's permission wins over the user's switch: the waits shown go
// and the saved switch turns off.
void switchReceiverOff(NativeAgentHooks& hooks) {
  hooks.clearWaits();
  JSONValue::Object saved = objectOf(hooks.settingsObject());
  saved.insert_or_assign("enabled", false);
  hooks.saveSettings(JSONValue(std::move(saved)));
}

// The largest "state.json" of the hook receiver that is read at resume.
constexpr std::size_t hookSettingsLimit = 65536;

}  // namespace

// --- Ambient deliveries ---

NativeAmbientDelivery& NativeStore::requireAmbientDelivery(const Session& session) {
  KW_CHECK_SEQUENCE(sequence_);
  if (ambientDelivery) return *ambientDelivery;
  if (!session || session != backendSession || !environment_.helpers.ambientDelivery) {
    throw BackendFailure("ambient_delivery_unavailable");
  }
  auto token = life_.token();
  NativeAmbientDelivery::Operations operations;
  operations.fetch = [this, token, session] { return fetchAmbientDeliveries(token, session); };
  operations.acknowledge = [session](std::string id, std::string stage, std::string outcome, std::string operationId,
                                     std::optional<std::string> claimId) {
    return session->acknowledgeDelivery(std::move(id), std::move(stage), std::move(outcome), std::move(operationId),
                                        std::move(claimId));
  };
  operations.claim = [session](std::string id, std::string operationId) {
    return session->claimDelivery(std::move(id), std::move(operationId), std::nullopt);
  };
  operations.release = [session](std::string id, std::string claimId, std::string operationId) -> Task<void> {
    co_await session->claimDelivery(std::move(id), std::move(operationId), std::move(claimId));
  };
  operations.cancel = [session](std::string candidateId, std::string operationId) {
    return session->cancelDelivery(std::move(candidateId), std::move(operationId));
  };
  operations.play = [this, token, session](BackendDelivery delivery, std::function<bool()> started) {
    return playAmbientDelivery(token, session, std::move(delivery), std::move(started));
  };
  operations.comment = [session](std::string operationId, std::optional<std::string> batchId) {
    return session->activityComment(std::move(operationId), std::move(batchId));
  };
  operations.suppress = [this, token] { return token && quietNow(); };
  operations.canPresent = [this, token](const BackendDelivery& delivery) {
    return token && std::holds_alternative<NativeAgentHooks::Present>(agentWaitPresentation(delivery));
  };
  auto player = environment_.helpers.ambientDelivery(session, captureDirectory() / "ambient", std::move(operations));
  if (!player) throw BackendFailure("ambient_delivery_unavailable");
  player->onFailure = [this, token](std::exception_ptr error) {
    if (token) showError(error, "ambient_delivery");
  };
  ambientDelivery = std::move(player);
  return *ambientDelivery;
}

Task<std::vector<BackendDelivery>> NativeStore::fetchAmbientDeliveries(LivenessToken alive, Session session) {
  std::vector<std::string> skipped;
  std::vector<BackendDelivery> fetched =
      co_await session->deliveries([&skipped](std::string reason) { skipped.push_back(std::move(reason)); });
  if (!alive || backendSession != session) throw BackendFailure("binding_mismatch");
  // The runtime log knows "warn"; another level word would drop the record.
  for (const std::string& code : skipped) logCode(*diagnostics, "warn", "ambient.delivery_skipped", code);
  const std::int64_t now = wallMilliseconds();
  std::optional<std::string> frontmost;
  if (environment_.platform.frontmostApplicationID) frontmost = environment_.platform.frontmostApplicationID();
  std::vector<BackendDelivery> kept;
  for (BackendDelivery& delivery : fetched) {
    bool keep = delivery.mode != "agent_waiting";
    if (!keep && delivery.agentWait && static_cast<double>(delivery.agentWait->expiresAt) > static_cast<double>(now) &&
        agentHooks) {
      keep = !std::holds_alternative<NativeAgentHooks::StaleWait>(
          agentHooks->waitPresentation(delivery.agentWait->waitIds, frontmost));
    }
    if (keep) {
      kept.push_back(std::move(delivery));
      continue;
    }
    // A wait nobody can answer here any more is withdrawn at once.
    co_await session->cancelDelivery(delivery.candidateId, makeUUID());
    if (!alive) throw BackendFailure("binding_mismatch");
  }
  co_return kept;
}

Task<std::string> NativeStore::playAmbientDelivery(LivenessToken alive, Session session, BackendDelivery delivery,
                                                   std::function<bool()> started) {
  if (!alive || backendSession != session || !*isConnected || quietNow() || *isBusy || userAway() || captureSuspended ||
      !onAmbientPlayback) {
    co_return "cancelled";
  }
  auto play = onAmbientPlayback;
  co_return co_await play(std::move(delivery), std::move(started));
}

void NativeStore::publishAmbientAttention(NativeAmbientDelivery& player) {
  KW_CHECK_SEQUENCE(sequence_);
  JSONValue::Object current = objectOf(*snapshot);
  JSONValue attention;
  if (!quietNow()) {
    if (const std::optional<std::string> waiting = player.attention()) {
      attention = JSONValue::object({{"id", JSONValue(*waiting)}});
    }
  }
  auto found = current.find("proactiveAttention");
  if (found != current.end() && found->second == attention) return;
  current.insert_or_assign("proactiveAttention", std::move(attention));
  snapshot.set(JSONValue(std::move(current)));
}

// --- Coding-agent hooks ---

Task<std::shared_ptr<NativeAgentHooks>> NativeStore::requireAgentHooks() {
  KW_CHECK_SEQUENCE(sequence_);
  if (agentHooks) co_return agentHooks;
  if (!backendSession) throw BackendFailure("backend_not_connected");
  if (!environment_.helpers.agentHooks) throw BackendFailure("hook_receiver_unavailable");
  const Session session = backendSession;
  auto token = life_.token();
  const std::string hookToken = co_await connectionManager().localHookToken(session->binding(), false);
  if (!token || backendSession != session || !*isConnected) throw BackendFailure("binding_mismatch");
  if (agentHooks) co_return agentHooks;

  // Facts and waits reach the backend only while this session is the
  // active one: never after a rebinding or while capture is suspended.
  const auto active = [this, token, session] {
    return token && backendSession == session && *isConnected && !captureSuspended;
  };
  NativeAgentHooks::Operations operations;
  operations.authorizeWorkspace = [this, token](std::string rootPath,
                                                std::string intent) -> Task<std::optional<std::string>> {
    if (!token) co_return std::nullopt;
    const JSONValue answer = canonicalizeWorkspace(rootPath, intent);
    const JSONValue* path = answer.find("path");
    if (path && path->isString()) co_return *path->string();
    co_return std::nullopt;
  };
  operations.submit = [active, session](NativeExternalAgentFact fact) -> Task<void> {
    if (!active()) throw BackendFailure("backend_not_connected");
    co_await session->submitExternalAgentFact(std::move(fact));
  };
  operations.submitWait = [this, token, active, session](JSONValue request) -> Task<void> {
    if (!active()) throw BackendFailure("backend_not_connected");
    co_await session->submitAgentWait(std::move(request));
    if (token) resetWorkPolling();
  };
  auto hooks =
      environment_.helpers.agentHooks(session, captureDirectory() / "agent-hooks", hookToken, std::move(operations));
  if (!hooks) throw BackendFailure("hook_receiver_unavailable");
  std::weak_ptr<NativeAgentHooks> weak = hooks;
  hooks->onChange = [this, token, weak](const JSONValue&) {
    if (auto held = weak.lock(); held && token) publishAgentHooks(*held);
  };
  agentHooks = std::move(hooks);
  publishAgentHooks(*agentHooks);
  co_return agentHooks;
}

Task<void> NativeStore::startAgentHooks(std::shared_ptr<NativeAgentHooks> hooks, Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  if (captureSuspended) throw BackendFailure("local_device_locked");
  auto token = life_.token();
  const ScreenCapturePermission permission = co_await session->screenCapturePermission();
  if (!token || backendSession != session || !*isConnected) throw BackendFailure("binding_mismatch");
  if (!permission.externalAgentEnabled()) switchReceiverOff(*hooks);
  const bool localOn = receiverSwitchOn(*hooks);
  externalAgentSyncPending = permission.externalAgentEnabled() != localOn;
  co_await hooks->start();
  if (token) publishAgentHooks(*hooks);
}

Task<void> NativeStore::resumeAgentHooks(Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  std::exception_ptr failure;
  try {
    const std::filesystem::path file = captureDirectory() / "agent-hooks" / "state.json";
    std::error_code error;
    const std::optional<std::string> bytes = readCheckedFile(file, hookSettingsLimit, error);
    if (error == std::errc::no_such_file_or_directory) co_return;
    if (!bytes) throw NativeError("invalid_hook_settings");
    const JSONValue saved = parseJSON(*bytes);
    const JSONValue* enabled = saved.find("enabled");
    if (!enabled || *enabled != JSONValue(true)) co_return;
    std::shared_ptr<NativeAgentHooks> hooks = co_await requireAgentHooks();
    co_await startAgentHooks(std::move(hooks), std::move(session));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showError(failure, "resume_agent_hooks");
}

void NativeStore::flushAgentHooks() {
  KW_CHECK_SEQUENCE(sequence_);
  spawn(executor(), flushAgentHooksNow());
}

Task<void> NativeStore::flushAgentHooksNow() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!agentHooks || !backendSession || !*isConnected || captureSuspended) co_return;
  const std::shared_ptr<NativeAgentHooks> hooks = agentHooks;
  const Session session = backendSession;
  auto token = life_.token();
  const auto fail = [&](const std::exception_ptr& error) {
    hooks->stop();
    agentHooksStoppedByFlush = true;
    showError(error, "flush_agent_hooks");
  };
  auto reading = readPermission(session);
  auto outcome = co_await reading;
  const std::optional<ScreenCapturePermission> permission = std::move(outcome.first);
  std::exception_ptr failure = outcome.second;
  if (!token) co_return;
  if (failure) {
    fail(failure);
    co_return;
  }
  if (backendSession != session || !*isConnected) co_return;
  try {
    if (permission->externalAgentEnabled()) {
      const bool localOn = receiverSwitchOn(*hooks);
      if (!localOn) externalAgentSyncPending = true;
      publishAgentHooks(*hooks);
      co_await hooks->flush();
      // A blip stopped the receiver earlier: it listens again once the
      // backend is reachable, as long as the user keeps it on.
      if (agentHooksStoppedByFlush && localOn && token && agentHooks == hooks) {
        co_await startAgentHooks(hooks, session);
        agentHooksStoppedByFlush = false;
      }
    } else {
      switchReceiverOff(*hooks);
      co_await hooks->flushWaits();
      externalAgentSyncPending = false;
      if (token) publishAgentHooks(*hooks);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && token) fail(failure);
}

void NativeStore::publishAgentHooks(const NativeAgentHooks& hooks) {
  KW_CHECK_SEQUENCE(sequence_);
  JSONValue::Object intake = objectOf(hooks.publicSettings());
  const std::int64_t pending = pendingAgentWorkspaces(JSONValue(intake));
  intake.insert_or_assign("permissionSyncPending", externalAgentSyncPending);
  JSONValue::Object current = objectOf(*settings);
  current.insert_or_assign(settingsKey::externalAgentActivity, JSONValue(std::move(intake)));
  publishSettings(JSONValue(std::move(current)));
  // The workspaces waiting for approval are what the needs-attention pane
  // and the badges count; they change with every agent that asks.
  JSONValue counted = nativeAttentionSnapshot(*snapshot, pending, static_cast<bool>(official));
  if (counted != *snapshot) snapshot.set(std::move(counted));
}

// --- Webhooks ---

NativeWebhookConfiguration& NativeStore::requireWebhookConfiguration() {
  KW_CHECK_SEQUENCE(sequence_);
  const Session session = backendSession;
  if (!session || !session->capabilities().contains("integrations.webhook") ||
      !environment_.helpers.webhookConfiguration) {
    throw BackendFailure("webhook_unavailable");
  }
  if (webhookConfiguration) return *webhookConfiguration;
  auto token = life_.token();
  const auto active = [this, token, session] {
    return token && backendSession == session && *isConnected && !captureSuspended;
  };
  NativeWebhookConfiguration::Operations operations;
  operations.loadCredential = [this, active, session]() -> Task<std::optional<NativeWebhookCredential>> {
    if (!active()) throw BackendFailure("binding_mismatch");
    co_return co_await connectionManager().localWebhookCredential(session->binding());
  };
  operations.saveCredential = [this, active, session](NativeWebhookCredential credential) -> Task<void> {
    if (!active()) throw BackendFailure("binding_mismatch");
    co_await connectionManager().saveLocalWebhookCredential(session->binding(), std::move(credential));
  };
  operations.read = [session] { return session->webhookPolicy(); };
  operations.configure = [active, session](JSONValue policy, std::int64_t revision,
                                           std::string operationId) -> Task<JSONValue> {
    if (!active()) throw BackendFailure("binding_mismatch");
    co_await checkCancellation();
    co_return co_await session->configureWebhook(std::move(policy), revision, std::move(operationId));
  };
  auto made = environment_.helpers.webhookConfiguration(session, captureDirectory() / "webhook", std::move(operations));
  if (!made) throw BackendFailure("webhook_unavailable");
  webhookConfiguration = std::move(made);
  return *webhookConfiguration;
}

NativeWebhookRunner& NativeStore::requireWebhookRunner(const Session& session,
                                                       NativeWebhookConfiguration& configuration) {
  KW_CHECK_SEQUENCE(sequence_);
  if (webhookRunner) return *webhookRunner;
  if (!environment_.helpers.webhookRunner || !environment_.helpers.webhookSend) {
    throw BackendFailure("webhook_unavailable");
  }
  auto token = life_.token();
  // The delivery keeps the configuration it was made with alive.
  std::shared_ptr<NativeWebhookConfiguration> held =
      webhookConfiguration.get() == &configuration
          ? webhookConfiguration
          : std::shared_ptr<NativeWebhookConfiguration>(std::shared_ptr<void>(), &configuration);
  NativeWebhookRunner::Operations operations;
  operations.fetch = [session] { return session->webhookDeliveries(); };
  operations.start = [session](std::string taskId, std::string attemptId) {
    return session->startWebhook(std::move(taskId), std::move(attemptId));
  };
  operations.complete = [session](std::string taskId, std::string attemptId, JSONValue result) {
    return session->completeWebhook(std::move(taskId), std::move(attemptId), std::move(result));
  };
  operations.deliver = [this, token, session, held,
                        send = environment_.helpers.webhookSend](BackendWebhookTask task) -> Task<JSONValue> {
    if (!token || backendSession != session || !*isConnected || captureSuspended) {
      throw BackendFailure("binding_mismatch");
    }
    NativeWebhookCredential credential = co_await held->credential(task);
    co_await checkCancellation();
    co_return co_await send(std::move(task), std::move(credential));
  };
  auto made = environment_.helpers.webhookRunner(session, captureDirectory() / "webhook", std::move(operations));
  if (!made) throw BackendFailure("webhook_unavailable");
  webhookRunner = std::move(made);
  return *webhookRunner;
}

void NativeStore::publishWebhook(const NativeWebhookConfiguration& configuration) {
  KW_CHECK_SEQUENCE(sequence_);
  if (webhookConfiguration.get() != &configuration || !*isConnected) return;
  JSONValue::Object current = objectOf(*settings);
  current.insert_or_assign(settingsKey::agentObservationWebhook, configuration.publicSettings());
  publishSettings(JSONValue(std::move(current)));
  if (onSettingsChanged) onSettingsChanged(*settings);
}

// --- Model configuration ---

NativeModelConfiguration& NativeStore::requireModelConfiguration() {
  KW_CHECK_SEQUENCE(sequence_);
  if (modelConfiguration) return *modelConfiguration;
  if (!backendSession) throw BackendFailure("backend_not_connected");
  const Session session = backendSession;
  auto token = life_.token();
  auto read = [session](std::optional<std::string> operationId) { return session->modelConfiguration(operationId); };
  // A change reaches the backend only for the session it was made for;
  // suspended capture does not hold it back.
  auto configure = [this, token, session](JSONValue fields, std::int64_t revision,
                                          std::string operationId) -> Task<JSONValue> {
    if (!token || backendSession != session || !*isConnected) throw BackendFailure("binding_mismatch");
    co_await checkCancellation();
    co_return co_await session->configureModel(std::move(fields), revision, std::move(operationId));
  };
  modelConfiguration = std::make_unique<NativeModelConfiguration>(session->binding(), captureDirectory() / "model",
                                                                  std::move(read), std::move(configure));
  return *modelConfiguration;
}

void NativeStore::publishModelConfiguration(const NativeModelConfiguration& configuration) {
  KW_CHECK_SEQUENCE(sequence_);
  if (modelConfiguration.get() != &configuration || !*isConnected) return;
  JSONValue::Object merged = objectOf(*settings);
  merged = NativeCollectionRules::overwrite(std::move(merged), objectOf(configuration.publicSettings()));
  JSONValue next(std::move(merged));
  if (next == *settings) return;
  publishSettings(next);
  if (onSettingsChanged) onSettingsChanged(*settings);
}

// --- Screen sampling ---

JSONValue NativeStore::samplingSetting(std::string_view key) const {
  const JSONValue* debug = settings->find(settingsKey::debug);
  const JSONValue* value = debug ? debug->find(key) : nullptr;
  return value ? *value : JSONValue();
}

NativeCaptureArtifacts& NativeStore::requireCaptureArtifacts(const Session& session) {
  KW_CHECK_SEQUENCE(sequence_);
  if (captureArtifacts) return *captureArtifacts;
  if (!session || !environment_.helpers.captureArtifacts) throw BackendFailure("local_capture_unavailable");
  auto made = environment_.helpers.captureArtifacts(session, captureDirectory() / "artifacts");
  if (!made) throw BackendFailure("local_capture_unavailable");
  made->prune(wallMilliseconds());
  captureArtifacts = std::move(made);
  return *captureArtifacts;
}

NativeCaptureSampler& NativeStore::requireCaptureSampler() {
  KW_CHECK_SEQUENCE(sequence_);
  if (captureSampler) return *captureSampler;
  if (!onCaptureScreen) throw NativeError("local_capture_unavailable");
  if (!backendSession || !environment_.helpers.captureSampler) throw BackendFailure("local_capture_unavailable");
  const Session session = backendSession;
  const std::filesystem::path directory = captureDirectory();
  NativeCaptureSampler::Settings made;
  made.rotationMinutes = wholeSetting(samplingSetting(settingsKey::activityAutoOrganizeIntervalMinutes), 15);
  requireCaptureArtifacts(session);
  const JSONValue mode = samplingSetting(settingsKey::activitySamplingArtifactMode);
  made.artifactMode = mode.isString() ? *mode.string() : "none";
  made.artifactRetentionDays = wholeSetting(samplingSetting(settingsKey::activitySamplingArtifactRetentionDays), 3);

  auto token = life_.token();
  NativeCaptureSampler::Operations operations;
  operations.isUserIdle = [this, token] { return token && !localUserActive; };
  operations.capture = onCaptureScreen;
  auto sampler = environment_.helpers.captureSampler(session, directory, made, captureArtifacts, std::move(operations));
  if (!sampler) throw BackendFailure("local_capture_unavailable");
  // Only quiet the user did not ask for skips samples.
  sampler->skipReason = [this, token]() -> std::optional<std::string> {
    if (token && !quietSignals.empty()) return std::string("automatic_quiet");
    return std::nullopt;
  };
  if (session->capabilities().contains("activity.foreground")) {
    // Nothing is read of the window in front before the user was told.
    sampler->foregroundProbe = [this, token]() -> std::optional<JSONValue> {
      if (!token || !onForegroundIdentity) return std::nullopt;
      if (!foregroundNotice_) {
        foregroundNotice_ = NativeForegroundNotice::read(clientFolder() / NativeForegroundNotice::fileName);
      }
      if (!foregroundNotice_->shownAt) return std::nullopt;
      return onForegroundIdentity();
    };
  }
  sampler->onSkipped = [this, token](const std::string& code) {
    if (token) logCode(*diagnostics, "info", "capture.skipped", code);
  };
  sampler->onFailure = [this, token](std::exception_ptr error) {
    if (token) setCaptureFailure(error, "sample");
  };
  sampler->onRecovered = [this, token] {
    if (token) clearCaptureFailure("sample");
  };
  captureSampler = std::move(sampler);
  return *captureSampler;
}

void NativeStore::scheduleCapture(NativeCaptureSampler& sampler) {
  KW_CHECK_SEQUENCE(sequence_);
  const std::optional<double> interval = samplingSetting(settingsKey::activitySamplingIntervalSeconds).number();
  const std::optional<double> ratio = samplingSetting(settingsKey::activitySamplingMinTextDeltaRatio).number();
  const JSONValue mode = samplingSetting(settingsKey::activitySamplingArtifactMode);
  sampler.start(std::max(interval.value_or(30.0), 30.0), ratio.value_or(0.2),
                wholeSetting(samplingSetting(settingsKey::activityAutoOrganizeIntervalMinutes), 15),
                mode.isString() ? *mode.string() : "none",
                wholeSetting(samplingSetting(settingsKey::activitySamplingArtifactRetentionDays), 3));
}

Task<void> NativeStore::resumeCapture() {
  KW_CHECK_SEQUENCE(sequence_);
  if (captureShutdownPending || captureSuspended) co_return;
  const bool wanted = *isConnected && backendSession &&
                      samplingSetting(settingsKey::activitySamplingEnabled) == JSONValue(true) &&
                      onboardingState->has_value() && (*onboardingState)->completedAt.has_value();
  if (!wanted) {
    if (captureSampler) captureSampler->stop();
    co_return;
  }
  const Session session = backendSession;
  auto token = life_.token();
  auto reading = readPermission(session);
  auto outcome = co_await reading;
  const std::optional<ScreenCapturePermission> permission = std::move(outcome.first);
  std::exception_ptr failure = outcome.second;
  if (!token) co_return;
  if (failure) {
    if (captureSampler) captureSampler->handleFailure(failure);
    setCaptureFailure(failure, "resume");
    co_return;
  }
  if (backendSession != session || !*isConnected || captureSuspended) co_return;
  if (!permission->enabled()) {
    if (captureSampler) captureSampler->stop();
    auto patch = patchSettings(consentWithdrawn(), std::string("account_consent"));
    co_await patch;
    co_return;
  }
  try {
    scheduleCapture(requireCaptureSampler());
    clearCaptureFailure("resume");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (captureSampler) captureSampler->handleFailure(failure);
    setCaptureFailure(failure, "resume");
  }
}

// --- Music ---

Task<void> NativeStore::syncMusic(Session session) {
  KW_CHECK_SEQUENCE(sequence_);
  if (!session || !session->capabilities().contains("music.listening")) co_return;
  if (musicListener) musicListener->setEnabled(false);
  std::optional<TaskHandle<void>> previous = musicUploadTask;
  auto task = spawn(executor(), uploadMusic(std::move(previous), life_.token(), session, std::nullopt, true));
  musicUploadTask = task;
  auto joining = task.join();
  co_await joining;
}

void NativeStore::reportMusicEvent(const Session& session, const NativeMusicEvent& event) {
  KW_CHECK_SEQUENCE(sequence_);
  musicUploadTask = spawn(executor(), uploadMusic(musicUploadTask, life_.token(), session, event.track(), false));
}

Task<void> NativeStore::uploadMusic(std::optional<TaskHandle<void>> previous, LivenessToken alive, Session session,
                                    std::optional<NativeMusicTrack> track, bool sync) {
  // Every music request waits for the one queued before it, so the backend
  // hears of tracks in the order they played.
  if (previous) {
    try {
      auto joining = previous->join();
      co_await joining;
    } catch (...) {
      // The earlier upload showed its own failure; this one only waited for its turn.
    }
  }
  if (!alive) co_return;
  const auto consent = [this]() -> std::optional<bool> {
    auto found = localPreferences.find(settingsKey::musicListeningEnabled);
    return found == localPreferences.end() ? std::nullopt : found->second.boolean();
  };
  const auto current = [&] { return alive && backendSession == session && *isConnected; };
  std::exception_ptr failure;
  try {
    if (sync) {
      if (!current()) co_return;
      const bool enabled = consent().value_or(false);
      co_await session->setMusicPermission(enabled);
      if (!current()) co_return;
      // A consent changed meanwhile leaves listening off; the patch that
      // changed it queues the next sync.
      if (enabled && consent() == std::optional<bool>(true) && environment_.nowPlaying) {
        auto listener = std::make_shared<NativeMusicListener>(*environment_.nowPlaying, executor(),
                                                              [this, alive, session](const NativeMusicEvent& event) {
                                                                if (alive) reportMusicEvent(session, event);
                                                              });
        musicListener = listener;
        listener->setEnabled(true);
      }
    } else if (!track) {
      co_await session->reportMusic(std::nullopt);
    } else {
      if (!current() || consent() != std::optional<bool>(true)) co_return;
      co_await session->reportMusic(std::move(track));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && alive) showError(failure, "sync_music");
}

}  // namespace kw
