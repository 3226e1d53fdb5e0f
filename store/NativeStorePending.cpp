#include <memory>
#include <string>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "store/NativeStore.h"

// Members other parts of the store bring; until they land, each does the
// least its callers here rely on.

namespace kw {

// Owner: the connection (saved binding).
Task<void> NativeStore::connectSavedBackend(bool) { co_return; }

// Owner: the connection (business connection start).
Task<void> NativeStore::connectBackend(Session session) {
  backendSession = std::move(session);
  isConnected.set(true);
  co_return;
}

// Owner: the connection (business connection stop).
void NativeStore::stopBusinessConnection() {
  startGeneration += 1;
  invalidateRefreshTimer();
  cancelRefresh();
  stopWebhook();
  isConnected.set(false);
}

// Owner: the connection (hosted account).
Task<void> NativeStore::connectOfficialBackend() {
  if (!connectionInputs.officialEndpoint) throw BackendFailure("official_connection_unavailable");
  co_return;
}

// Owner: the connection (connection manager).
NativeBackendConnection& NativeStore::connectionManager() {
  if (!backendConnection) throw BackendFailure("backend_connection_unavailable");
  return *backendConnection;
}

// Owner: the connection (connection close).
void NativeStore::connectionDidClose() {
  backendSession.reset();
  backendConnection.reset();
  isConnected.set(false);
}

// Owner: the run-time loops (work loop).
void NativeStore::startDeviceReads(Session) {}

// Owner: the run-time loops (agent hooks).
Task<void> NativeStore::resumeAgentHooks(Session) { co_return; }

// Owner: the run-time loops (agent hooks).
void NativeStore::flushAgentHooks() {}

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

}  // namespace kw
