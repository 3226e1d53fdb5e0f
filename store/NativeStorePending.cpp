#include <exception>
#include <string>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "store/NativeStore.h"
#include "support/base/UUID.h"

// Members other parts of the store complete; here in the least form the
// run-time loops rely on.

namespace kw {

// Owned by the refresh work: the whole refresh pass.
Task<void> NativeStore::refresh(bool /*invalidateWorkspace*/) { co_return; }

// Owned by the connection work: the profile's backend connection.
NativeBackendConnection& NativeStore::connectionManager() {
  if (!backendConnection) throw BackendFailure("backend_not_connected");
  return *backendConnection;
}

// Owned by the refresh work: ends the webhook flush and drops its helpers.
void NativeStore::stopWebhook() {
  if (webhookTask) webhookTask->cancel();
  webhookTask.reset();
  webhookEpoch = makeUUID();
  webhookRunner.reset();
  webhookConfiguration.reset();
}

// Owned by the refresh work: the capture failure record, logged when its
// code changes.
void NativeStore::setCaptureFailure(const std::exception_ptr& error, const std::string& stage) {
  const std::string code = failureCode(error);
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    text = failure.what();
  } catch (...) {
    text = code;
  }
  const bool changed = captureFailureCode != code;
  captureFailure = text;
  captureFailureKind = "error";
  captureFailureCode = code;
  if (changed) recordFailure("capture.blocked", code, stage, "error");
}

// Owned by the refresh work.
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
