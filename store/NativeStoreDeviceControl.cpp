// The account's devices as the connected-devices page manages them: the
// control client of the connected session and unpairing a device, this
// computer included; and the record of a failed connection step.
#include <array>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/control/BackendControlClient.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeStore.h"
#include "support/base/CaughtError.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"

namespace kw {

namespace {

// The backend failure codes a connection failure keeps as they are.
constexpr std::array<std::string_view, 27> kKeptCodes{
    "vault_access_failed",  "vault_invalid_record",     "vault_timeout",
    "session_missing",      "invalid_saved_binding",    "invalid_binding",
    "invalid_endpoint",     "invalid_session",          "invalid_session_identity",
    "invalid_connection_credential", "invalid_control_response", "invalid_domain_response",
    "invalid_onboarding_view", "invalid_vault_namespace", "binding_mismatch",
    "generation_mismatch",  "unauthorized",             "device_revoked",
    "desktop_replaced",     "profile_not_active",       "backend_unreachable",
    "invalid_response",     "response_too_large",       "response_interrupted",
    "http_error",           "cancelled_locally",        "invalid_client_locale"};

constexpr std::array<std::pair<NativeConnectionFailure::Stage, std::string_view>, 7> kStages{{
    {NativeConnectionFailure::Stage::credentialPreflight, "credential_preflight"},
    {NativeConnectionFailure::Stage::pendingPairingRead, "pending_pairing_read"},
    {NativeConnectionFailure::Stage::connectionCredentialRead, "connection_credential_read"},
    {NativeConnectionFailure::Stage::sessionHandshake, "session_handshake"},
    {NativeConnectionFailure::Stage::sessionRestore, "session_restore"},
    {NativeConnectionFailure::Stage::initialization, "initialization"},
    {NativeConnectionFailure::Stage::receiptRestore, "receipt_restore"},
}};

}  // namespace

NativeConnectionFailure NativeConnectionFailure::make(const std::exception_ptr& error, Stage stage) {
  NativeConnectionFailure failure;
  failure.stage = stage;
  failure.code = "backend_connection_failed";
  if (const std::optional<BackendFailure> backend = caughtAs<BackendFailure>(error)) {
    for (const std::string_view kept : kKeptCodes) {
      if (backend->code() == kept) failure.code = std::string(kept);
    }
    failure.osStatus = backend->osStatus();
  } else if (caughtAs<JSONRecordError>(error) || caughtAs<JSONError>(error)) {
    failure.code = "invalid_saved_connection";
  }
  return failure;
}

std::optional<NativeConnectionFailure::Stage> NativeConnectionFailure::stageOf(std::string_view text) {
  for (const auto& [stage, raw] : kStages) {
    if (text == raw) return stage;
  }
  return std::nullopt;
}

Task<std::shared_ptr<BackendControlClient>> NativeStore::deviceControl() {
  if (!isConnected.get() || !backendSession) throw BackendFailure("backend_not_connected");
  co_return BackendControlClient::control(*backendSession->client());
}

namespace {

class BackendDeviceControl final : public NativeDeviceControl {
 public:
  explicit BackendDeviceControl(std::shared_ptr<BackendControlClient> client) : client_(std::move(client)) {}

  const BackendConnectionCredential& credential() const override { return client_->credential(); }
  Task<PairedDevicePage> devices(std::int64_t limit, std::optional<std::string> cursor) override {
    return client_->devices(limit, std::move(cursor));
  }
  Task<PairingChallenge> createPairingChallenge() override { return client_->createPairingChallenge(); }
  Task<PairingChallengeStatus> pairingChallengeStatus(std::string challengeId) override {
    return client_->pairingChallengeStatus(std::move(challengeId));
  }
  Task<PairingReceipt> confirmPairing(std::string requestId, bool approve) override {
    return client_->confirmPairing(std::move(requestId), approve);
  }

 private:
  // Each call's task holds the client too, so a call outlives this wrapper.
  const std::shared_ptr<BackendControlClient> client_;
};

}  // namespace

std::shared_ptr<NativeDeviceControl> NativeDeviceControl::over(std::shared_ptr<BackendControlClient> client) {
  return std::make_shared<BackendDeviceControl>(std::move(client));
}

Task<std::shared_ptr<NativeDeviceControl>> NativeStore::companionDeviceControl() {
  auto controlling = deviceControl();
  co_return NativeDeviceControl::over(co_await controlling);
}

Task<void> NativeStore::revokeDeviceConnection(std::string deviceID) {
  auto controlling = deviceControl();
  const std::shared_ptr<BackendControlClient> control = co_await controlling;
  auto revoking = control->revokeDevice(deviceID);
  co_await revoking;
  if (deviceID != control->credential().deviceID) co_return;
  // This computer unpaired itself. A copy: closing the connection drops
  // the store's; a failed disconnection leaves the connection open.
  const NativeBackendConnection connection = connectionManager();
  auto disconnecting = connection.disconnectCurrentDevice();
  co_await disconnecting;
  connectionDidClose();
}

}  // namespace kw
