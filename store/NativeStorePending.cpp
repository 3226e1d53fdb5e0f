#include <filesystem>
#include <string>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "support/music/NativeMusicListener.h"
#include "support/preferences/NativeClientPreferences.h"

// Least forms of members that other parts of the store complete: each does
// what the connection flows rely on and no more.

namespace kw {

namespace {

// The members of the agent-hook state file, or none.
std::optional<JSONValue> hookState(const std::filesystem::path& file) {
  std::optional<JSONValue::Object> members = NativeClientPreferences::readObject(file);
  if (!members) return std::nullopt;
  return JSONValue(std::move(*members));
}

}  // namespace

// refresh: reads the settings, then the character, of the bound session.
Task<void> NativeStore::refresh(bool) {
  if (!*isConnected || !backendSession) {
    if (*starting) co_return;
    auto connecting = connectSavedBackend(true);
    co_await connecting;
    co_return;
  }
  const Session session = backendSession;
  const std::int64_t generation = *dataGeneration();
  const auto current = [&] { return backendSession == session && *isConnected && *dataGeneration() == generation; };
  JSONValue::Object state;
  for (const char* half : {"settings", "character"}) {
    const bool settingsHalf = std::string(half) == "settings";
    std::optional<JSONValue> answer;
    std::exception_ptr failure;
    try {
      auto reading = settingsHalf ? session->settings() : session->character();
      answer = co_await reading;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!current()) co_return;
    if (failure) {
      showError(failure, std::string("refresh.") + half);
      state.insert_or_assign(half, JSONValue::object({{"stale", true}}));
      continue;
    }
    JSONValue::Object next = snapshot->isObject() ? snapshot->dictionary() : JSONValue::Object{};
    next.insert_or_assign(half, *answer);
    snapshot.set(JSONValue(std::move(next)));
    if (settingsHalf) settings.set(projectedSettings(*answer));
    state.insert_or_assign(half, JSONValue::object({{"stale", false}}));
  }
  JSONValue::Object next = snapshot->isObject() ? snapshot->dictionary() : JSONValue::Object{};
  next.insert_or_assign("refreshStatus", JSONValue(std::move(state)));
  snapshot.set(JSONValue(std::move(next)));
}

// refresh: every 15 seconds, a refresh once the threshold has passed and
// the store is idle, then the agent-hook and webhook flushes.
void NativeStore::startRefreshTimer() {
  periodicRefreshElapsed = 0;
  invalidateRefreshTimer();
  const LivenessToken alive = life_.token();
  refreshTimer = spawn(executor(), [](NativeStore* store, LivenessToken token) -> Task<void> {
    for (;;) {
      co_await sleep(std::chrono::seconds(15));
      if (!token) co_return;
      store->periodicRefreshElapsed += 15;
      const double threshold = store->hasPollingWindow() ? 15 : 60;
      const bool due = store->periodicRefreshElapsed >= threshold;
      if (due && !*store->isBusy) {
        store->periodicRefreshElapsed = 0;
        auto refreshing = store->refresh(true);
        co_await refreshing;
        if (!token) co_return;
      }
      store->flushAgentHooks();
      store->flushWebhook(due);
    }
  }(this, alive));
}

// refresh
void NativeStore::invalidateRefreshTimer() {
  if (refreshTimer) refreshTimer->cancel();
}

// refresh
void NativeStore::stopWebhook() {
  if (webhookTask) webhookTask->cancel();
  webhookTask.reset();
  webhookRunner = nullptr;
  webhookEpoch = makeUUID();
}

// refresh
NativeProfileImporter& NativeStore::profileImportOwner() {
  if (profileImporter) return *profileImporter;
  if (!environment_.helpers.profileImporter) throw NativeError("profile_import_unavailable");
  profileImporter = environment_.helpers.profileImporter(clientFolder() / "profile-import");
  if (!profileImporter) throw NativeError("profile_import_unavailable");
  return *profileImporter;
}

// refresh: the calendar snapshot goes to the session it was started for,
// and only while that session is still the bound one.
std::function<Task<void>(std::vector<CalendarSnapshotEvent>)> NativeStore::calendarUpload(Session session) {
  const LivenessToken alive = life_.token();
  return [this, alive, session](std::vector<CalendarSnapshotEvent> events) -> Task<void> {
    return [](NativeStore* store, LivenessToken token, Session bound,
              std::vector<CalendarSnapshotEvent> sent) -> Task<void> {
      if (!token || store->backendSession != bound || !*store->isConnected) throw BackendFailure("binding_mismatch");
      auto replacing = bound->replaceCalendarSnapshot(std::move(sent));
      co_await replacing;
    }(this, alive, session, std::move(events));
  };
}

// onboard
Task<void> NativeStore::refreshOnboarding() {
  const Session session = backendSession;
  if (!session) co_return;
  try {
    auto reading = session->onboarding();
    OnboardingView view = co_await reading;
    if (backendSession != session) co_return;
    onboardingState.set(std::move(view));
    auto consentReading = session->modelSharingConsent();
    ModelSharingConsent consent = co_await consentReading;
    if (backendSession != session) co_return;
    modelSharingConsent.set(std::move(consent));
  } catch (...) {
    showError(std::current_exception(), "refresh_onboarding");
  }
}

// onboard
Task<void> NativeStore::refreshOnboardingOccupation() {
  const Session session = backendSession;
  if (!session) co_return;
  try {
    auto reading = session->onboardingOccupation();
    OnboardingOccupationView view = co_await reading;
    if (backendSession == session) onboardingOccupation.set(std::move(view));
  } catch (...) {
  }
}

// onboard
Task<void> NativeStore::refreshOnboardingAddress() {
  const Session session = backendSession;
  if (!session) co_return;
  try {
    auto reading = session->onboardingAddress();
    OnboardingAddressView view = co_await reading;
    if (backendSession == session) onboardingAddress.set(std::move(view));
  } catch (...) {
  }
}

// loops: the work loop's task, for a session that observes presence.
void NativeStore::startDeviceReads(Session session) {
  if (deviceReadTask) deviceReadTask->cancel();
  deviceReadTask.reset();
  resetWorkPolling();
  const auto& capabilities = session->capabilities();
  if (!capabilities.contains("presence.observation") && !capabilities.contains("presence")) return;
  devicePresenceEpoch = makeUUID();
  deviceReadTask = spawn(executor(), []() -> Task<void> { co_return; }());
}

// loops: sends the local music consent to the backend.
Task<void> NativeStore::syncMusic(Session session) {
  if (!session->capabilities().contains("music.listening")) co_return;
  if (musicListener) musicListener->setEnabled(false);
  const JSONValue* consent = nullptr;
  if (auto found = localPreferences.find("musicListeningEnabled"); found != localPreferences.end()) {
    consent = &found->second;
  }
  const bool enabled = consent && *consent == JSONValue(true);
  try {
    auto sending = session->setMusicPermission(enabled);
    co_await sending;
  } catch (...) {
    showError(std::current_exception(), "sync_music");
  }
}

// loops: starts the agent-hook receiver when its state says it was on.
Task<void> NativeStore::resumeAgentHooks(Session session) {
  std::exception_ptr failure;
  try {
    const std::optional<JSONValue> state = hookState(captureDirectory() / "agent-hooks" / "state.json");
    if (!state || state->find("enabled") == nullptr || *state->find("enabled") != JSONValue(true)) co_return;
    auto making = requireAgentHooks();
    std::shared_ptr<NativeAgentHooks> hooks = co_await making;
    auto launching = hooks->start();
    co_await launching;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showError(failure, "resume_agent_hooks");
}

// loops
void NativeStore::flushAgentHooks() {}

// loops: the kept screenshots of the session's binding.
NativeCaptureArtifacts& NativeStore::requireCaptureArtifacts(Session session) {
  if (captureArtifacts) return *captureArtifacts;
  if (!environment_.helpers.captureArtifacts) throw BackendFailure("local_capture_unavailable");
  captureArtifacts = environment_.helpers.captureArtifacts(session, captureDirectory() / "artifacts");
  if (!captureArtifacts) throw BackendFailure("local_capture_unavailable");
  return *captureArtifacts;
}

}  // namespace kw
