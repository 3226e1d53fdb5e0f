#include <unistd.h>

#include <climits>
#include <exception>
#include <string>
#include <utility>

#include "backend/connection/BindingFile.h"
#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "services/NativeFailureCode.h"
#include "store/NativeStore.h"
#include "store/NativeStoreSessionState.h"
#include "support/async/Spawn.h"
#include "support/base/CaughtError.h"
#include "support/http/HttpURL.h"

// The ways the user binds the profile besides the saved binding: pairing by
// invitation, an endpoint with an access token, and the maker's hosted
// account, which pairs through the signed-in account and follows it when
// another account signs in.
//
// Request, completion and cancellation of a pairing and the hosted-account
// connection hold `connectionBusy` while they run and clear it on every
// exit; each of them, like the token connection, does nothing while a
// start runs.

namespace kw {

namespace {

constexpr const char* kAwaitingApproval = "等待已授权设备确认配对";

// An endpoint the user typed or an invitation named: an absolute http or
// https URL with a host.
bool webEndpoint(std::string_view text) {
  const std::optional<URLComponents> parts = splitURL(text);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

}  // namespace

std::string NativeStore::pairingLabel(std::optional<std::string> hostName) {
  if (!hostName) {
    char name[HOST_NAME_MAX + 1] = {};
    hostName = ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
  }
  return hostName->empty() ? std::string("Linux") : *hostName;
}

std::optional<std::string> NativeStore::pairingRejection(const std::exception_ptr& error) {
  const std::optional<BackendFailure> failure = caughtAs<BackendFailure>(error);
  if (!failure || failure->outcomeUnknown()) return std::nullopt;
  const std::string& code = failure->code();
  if (code == "pairing_expired") return "这份邀请已经过期或用过了。在服务器上重新生成一份再试。";
  if (code == "pairing_code_invalid") return "配对码不对。核对邀请里的八位数字。";
  if (code == "pairing_unauthorized") return "这台服务器拒绝了这次配对。";
  if (code == "pairing_proof_invalid" || code == "pairing_conflict" || code == "invalid_pairing_request") {
    return "服务器没有接受这次配对。换一份新的邀请再试。";
  }
  return std::nullopt;
}

std::optional<std::string> NativeStore::pendingPairingID() const {
  KW_CHECK_SEQUENCE(sequence_);
  if (!pendingPairing->has_value()) return std::nullopt;
  return (*pendingPairing)->requestId;
}

// --- Invitation ---

Task<void> NativeStore::requestBackendPairing(std::string endpoint, std::string challengeId, std::string code,
                                              std::string label) {
  KW_CHECK_SEQUENCE(sequence_);
  if (*connectionBusy || *starting || !webEndpoint(endpoint)) co_return;
  connectionAttempted.set(true);
  connectionBusy.set(true);
  setError(std::nullopt);
  lastPairingRejection.set(std::nullopt);

  const bool hosted = official && connectionInputs.officialEndpoint && *connectionInputs.officialEndpoint == endpoint;
  bool succeeded = false;
  std::exception_ptr failure;
  try {
    const NativePairingConnection pairing = connectionManager().pairing();
    auto requesting = pairing.request(endpoint, challengeId, code, label, backendConfiguration, std::nullopt);
    const PairingReceipt receipt = co_await requesting;
    auto reading = pairing.pending();
    pendingPairing.set(co_await reading);
    succeeded = receipt.state != PairingReceipt::State::denied;
    status.set(succeeded ? kAwaitingApproval : "配对请求已被拒绝");
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    showError(failure, "request_backend_pairing");
    if (std::optional<std::string> refusal = pairingRejection(failure)) {
      lastPairingRejection.set(std::move(refusal));
      std::exception_ptr discardFailure;
      try {
        auto discarding = connectionManager().pairing().discardPending();
        co_await discarding;
      } catch (...) {
        discardFailure = std::current_exception();
      }
      if (discardFailure) {
        showError(discardFailure, "request_backend_pairing");
      } else {
        pendingPairing.set(std::nullopt);
      }
    } else {
      // A request whose outcome is unknown stays pending: the next request
      // or completion resumes it.
      auto rereading = republishPendingPairing(*this);
      co_await rereading;
    }
  }
  connectionBusy.set(false);
  analyticsConnection("invite", succeeded, hosted);
}

Task<void> NativeStore::completeBackendPairing() {
  KW_CHECK_SEQUENCE(sequence_);
  if (*connectionBusy || *starting) co_return;
  connectionBusy.set(true);
  setError(std::nullopt);
  std::optional<ConnectionSession> completed;
  std::exception_ptr failure;
  try {
    const NativePairingConnection pairing = connectionManager().pairing();
    auto completing = pairing.complete(backendConfiguration, std::nullopt);
    completed = co_await completing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    analyticsConnection("pair", false, std::nullopt);
    showError(failure, "complete_backend_pairing");
    connectionBusy.set(false);
    co_return;
  }
  connectionBusy.set(false);
  if (!completed) {
    status.set(kAwaitingApproval);
    co_return;
  }
  pendingPairing.set(std::nullopt);
  auto reconnecting = connectSavedBackend(false);
  co_await reconnecting;
  analyticsConnection("pair", *isConnected || inactiveProfile->has_value(), std::nullopt);
}

Task<void> NativeStore::cancelBackendPairing() {
  KW_CHECK_SEQUENCE(sequence_);
  if (*connectionBusy || *starting) co_return;
  connectionBusy.set(true);
  std::exception_ptr failure;
  try {
    auto discarding = connectionManager().pairing().discardPending();
    co_await discarding;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    showError(failure, "cancel_backend_pairing");
    connectionBusy.set(false);
    co_return;
  }
  pendingPairing.set(std::nullopt);
  lastPairingRejection.set(std::nullopt);
  connectionAttempted.set(false);
  setError(std::nullopt);
  status.set("还没有连接");
  connectionBusy.set(false);
}

// --- Token ---

Task<void> NativeStore::connectBackend(std::string endpoint, std::string token) {
  KW_CHECK_SEQUENCE(sequence_);
  const auto edition = NativeObservability::registryEditions()(environment_.distribution.value_or("local"));
  if (!edition || !edition->selfHosted || *starting || !webEndpoint(endpoint)) {
    pendingErrorContext =
        std::make_pair(std::string("backend_connection_unavailable"), std::string("connect_backend_manual"));
    setError("backend_connection_unavailable");
    co_return;
  }
  std::function<Task<Session>()> make = [this, endpoint = std::move(endpoint), token = std::move(token)] {
    return connectWithToken(endpoint, token);
  };
  auto connecting = connectBackend(std::move(make));
  co_await connecting;
  analyticsConnection("login", *isConnected, false);
}

Task<NativeStore::Session> NativeStore::connectWithToken(std::string endpoint, std::string token) {
  const NativeBackendConnection connection = connectionManager();
  co_return co_await connection.connect(std::move(endpoint), std::move(token), backendConfiguration, std::nullopt);
}

// --- Hosted account ---

std::optional<std::string> NativeStore::officialAccountSwitch(const JSONValue& cloud,
                                                              const std::optional<BackendBinding>& binding,
                                                              const std::optional<std::string>& officialEndpoint) {
  // A self-hosted binding is never switched.
  if (!binding || !officialEndpoint || binding->endpoint != *officialEndpoint) return std::nullopt;
  if (cloud.text("session", "") != "signedIn") return std::nullopt;
  const JSONValue* stale = cloud.find("stale");
  if (stale && *stale == JSONValue(true)) return std::nullopt;
  const std::string account = cloud.text("backendAccountId", "");
  if (account.empty() || account == binding->accountID) return std::nullopt;
  return account;
}

void NativeStore::publishOfficialAccount(const JSONValue& account) {
  KW_CHECK_SEQUENCE(sequence_);
  JSONValue::Object current = snapshot->isObject() ? snapshot->dictionary() : JSONValue::Object{};
  current.insert_or_assign("cloud", account);
  snapshot.set(JSONValue(std::move(current)));
  reconcileOfficialAccount(account);
}

void NativeStore::reconcileOfficialAccount(const JSONValue& cloud) {
  if (officialAccountSwitchTask && !officialAccountSwitchTask->isDone()) return;
  if (!*isConnected) return;
  std::optional<BackendBinding> binding;
  if (backendSession) binding = backendSession->binding();
  if (!officialAccountSwitch(cloud, binding, connectionInputs.officialEndpoint)) return;
  officialAccountSwitchTask = spawn(executor(), switchOfficialAccount());
}

Task<void> NativeStore::switchOfficialAccount() {
  const LivenessToken alive = life_.token();
  std::exception_ptr failure;
  try {
    auto discarding = discardOfficialBindingForOtherAccount();
    co_await discarding;
    auto connecting = connectOfficialBackend();
    co_await connecting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    diagnostics->write("warn", "official.account_switch_failed",
                       {{"code", JSONValue(failureCode(failure))}, {"stage", JSONValue("reconcile_official_account")}});
    showError(failure, "reconcile_official_account");
  }
  officialAccountSwitchTask.reset();
}

Task<void> NativeStore::discardOfficialBindingForOtherAccount() {
  if (!official || !bindingFileExists()) co_return;
  const BindingFile file(clientFolder());
  std::optional<BackendBinding> binding;
  try {
    binding = file.read("invalid_saved_binding");
  } catch (...) {
    co_return;  // what cannot be read binds no account to switch from
  }
  if (!officialAccountSwitch(official->accountSnapshot(), binding, connectionInputs.officialEndpoint)) co_return;
  diagnostics->write("info", "official.account_switch");
  const NativeBackendConnection connection = connectionManager();
  try {
    // Revoking this device on the old account is a courtesy: the local
    // records go whatever the old backend answers.
    auto reading = connection.control(backendConfiguration, std::nullopt);
    const std::shared_ptr<BackendControlClient> control = co_await reading;
    if (control) {
      auto revoking = control->revokeDevice(control->credential().deviceID);
      co_await revoking;
    }
  } catch (...) {
    // The old backend's answer changes nothing here: the local records go below either way.
  }
  auto disconnecting = connection.disconnectCurrentDevice();
  co_await disconnecting;
  if (file.exists()) file.remove();
  connectionDidClose();
}

Task<void> NativeStore::connectOfficialBackend() {
  KW_CHECK_SEQUENCE(sequence_);
  if (!official || !connectionInputs.officialEndpoint) throw BackendFailure("official_connection_unavailable");
  if (*connectionBusy || *starting || *isConnected || inactiveProfile->has_value()) co_return;
  auto discarding = discardOfficialBindingForOtherAccount();
  co_await discarding;
  if (bindingFileExists()) {
    auto restoring = connectSavedBackend(true);
    co_await restoring;
    if (*isConnected || inactiveProfile->has_value()) co_return;
    throw BackendFailure("official_connection_restore_failed");
  }

  connectionAttempted.set(true);
  connectionBusy.set(true);
  setError(std::nullopt);
  std::exception_ptr failure;
  try {
    auto pairing = pairThroughAccount();
    co_await pairing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;

  // The journaled request stays published so that the next call resumes it.
  auto rereading = republishPendingPairing(*this);
  co_await rereading;
  connectionBusy.set(false);
  showError(failure, "connect_official_backend");
  analyticsConnection("pair", false, true);
  std::rethrow_exception(failure);
}

Task<void> NativeStore::pairThroughAccount() {
  const std::string hosted = *connectionInputs.officialEndpoint;
  const NativePairingConnection pairing = connectionManager().pairing();
  auto reading = pairing.pending();
  const std::optional<PendingPairing> journaled = co_await reading;

  PairingReceipt receipt;
  if (journaled) {
    if (journaled->endpoint != hosted) throw BackendFailure("binding_mismatch");
    pendingPairing.set(journaled);
    auto resending = pairing.resumeRequest(backendConfiguration, std::nullopt);
    receipt = co_await resending;
  } else {
    auto creating = official->createOfficialPairingChallenge();
    const PairingInvitation invitation = co_await creating;
    if (invitation.endpoint != hosted) throw BackendFailure("binding_mismatch");
    auto requesting = pairing.request(invitation.endpoint, invitation.challengeId, invitation.code, pairingLabel(),
                                      backendConfiguration, std::nullopt);
    receipt = co_await requesting;
  }
  auto rereading = pairing.pending();
  pendingPairing.set(co_await rereading);

  auto approving = official->approveOfficialPairingRequest(receipt.requestId);
  co_await approving;
  auto completing = pairing.complete(backendConfiguration, std::nullopt);
  const std::optional<ConnectionSession> completed = co_await completing;
  if (!completed) throw BackendFailure("official_pairing_pending");

  pendingPairing.set(std::nullopt);
  connectionBusy.set(false);
  auto reconnecting = connectSavedBackend(false);
  co_await reconnecting;
  if (!*isConnected && !inactiveProfile->has_value()) throw BackendFailure("official_connection_restore_failed");
  analyticsConnection("pair", true, true);
}

}  // namespace kw
