#include <memory>
#include <string>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "store/NativeStore.h"

// Least forms of members whose owners complete them elsewhere; each keeps
// only what the callers on this side rely on.

namespace kw {

// Owner: connect. Connects the hosted backend of the signed-in account.
Task<void> NativeStore::connectOfficialBackend() {
  if (!connectionInputs.officialEndpoint) throw BackendFailure("official_connection_unavailable");
  co_return;
}

// Owner: connect. The profile's backend connection.
NativeBackendConnection& NativeStore::connectionManager() {
  if (!backendConnection) throw BackendFailure("backend_not_connected");
  return *backendConnection;
}

// Owner: connect. The store lets its session and connection go.
void NativeStore::connectionDidClose() {
  backendSession.reset();
  backendConnection.reset();
  isConnected.set(false);
}

// Owner: loops. Starts the hook receiver for the session.
Task<void> NativeStore::startAgentHooks(std::shared_ptr<NativeAgentHooks> hooks, Session) {
  if (captureSuspended) throw BackendFailure("local_device_locked");
  co_await hooks->start();
  publishAgentHooks(*hooks);
}

// Owner: loops. The webhook runner of the session.
NativeWebhookRunner& NativeStore::requireWebhookRunner(Session, NativeWebhookConfiguration&) {
  if (!webhookRunner) throw BackendFailure("webhook_unavailable");
  return *webhookRunner;
}

// Owner: loops. Applies the sampling settings and starts the sampler.
void NativeStore::scheduleCapture(NativeCaptureSampler&) {}

// Owner: refresh. Forgets the capture failure once capture works again.
void NativeStore::clearCaptureFailure(const std::string& stage) {
  if (captureFailureCode) {
    diagnostics->write("info", "capture.recovered",
                       {{"code", JSONValue(*captureFailureCode)}, {"stage", JSONValue(stage)}});
  }
  captureFailure.reset();
  captureFailureKind.reset();
  captureFailureCode.reset();
}

}  // namespace kw
