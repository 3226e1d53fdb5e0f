#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/async/Spawn.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "support/music/NativeMusicListener.h"
#include "support/preferences/NativeClientPreferences.h"

// Members other parts of the store bring; until they land, each does the
// least its callers here rely on.

namespace kw {

namespace {

// The members of the agent-hook state file, or none.
std::optional<JSONValue> hookState(const std::filesystem::path& file) {
  std::optional<JSONValue::Object> members = NativeClientPreferences::readObject(file);
  if (!members) return std::nullopt;
  return JSONValue(std::move(*members));
}

}  // namespace

// Owner: the run-time loops (agent hooks). Starts the hook receiver for the session.
Task<void> NativeStore::startAgentHooks(std::shared_ptr<NativeAgentHooks> hooks, Session) {
  if (captureSuspended) throw BackendFailure("local_device_locked");
  co_await hooks->start();
  publishAgentHooks(*hooks);
}

// Owner: the run-time loops (webhook wiring).
NativeWebhookRunner& NativeStore::requireWebhookRunner(Session, NativeWebhookConfiguration&) {
  if (!webhookRunner) throw BackendFailure("webhook_unavailable");
  return *webhookRunner;
}

// Owner: the run-time loops (capture). Applies the sampling settings and starts the sampler.
void NativeStore::scheduleCapture(NativeCaptureSampler&) {}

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
