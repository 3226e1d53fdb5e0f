#include "backend/connection/NativePairingConnection.h"

#include <chrono>

#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/BackendClient.h"
#include "backend/transport/ClientLocale.h"
#include "backend/vault/BackendConnectionCredential.h"
#include "support/http/HttpURL.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

using Vault = std::shared_ptr<KeychainBackendStore>;
using Log = std::shared_ptr<NativeRuntimeLog>;

BackendFailure invalidPairingResponse() { return BackendFailure("invalid_pairing_response", std::nullopt, true); }

// One pairing POST, without a bearer: these routes are authorised by the
// challenge code and the claim secret in the body. The answer is decoded
// by `read`; anything it refuses is "invalid_pairing_response".
template <class Receipt>
Task<Receipt> send(PendingPairing pending, std::string path, JSONValue body, HttpConfiguration configuration,
                   std::optional<std::string> clientLocale, Log diagnostics, Receipt (*read)(const JSONValue&)) {
  // A stored record that no longer passes its checks sends nothing.
  pending.validate();
  HttpSessionScope scope{BackendClient::makeSession(configuration, std::chrono::seconds(15), std::move(diagnostics))};
  std::string url = appendingPathComponent(pending.endpoint, path);
  std::string locale = ClientLocale::resolve(clientLocale);
  HttpRequest request = BackendClient::standardRequest("POST", std::move(url), std::nullopt, locale, writeJSON(body));
  auto response =
      BackendClient::response(std::move(request), scope.session, true, BackendClient::defaultAnswerCap, nullptr);
  std::string bytes = co_await response;
  try {
    co_return read(parseJSON(bytes));
  } catch (const std::exception&) {
    throw invalidPairingResponse();
  }
}

Task<PairingReceipt> requestTask(Vault vault, Log diagnostics, std::string endpoint, std::string challengeId,
                                 std::string code, std::string label, HttpConfiguration configuration,
                                 std::optional<std::string> clientLocale) {
  auto stored = vault->pendingPairing();
  std::optional<PendingPairing> pending = co_await stored;
  if (pending) {
    if (pending->endpoint != endpoint || pending->challengeId != challengeId || pending->code != code ||
        pending->label != label) {
      throw BackendFailure("pairing_in_progress");
    }
  } else {
    pending = PendingPairing::start(std::move(endpoint), std::move(challengeId), std::move(code), std::move(label));
    auto save = vault->savePendingPairing(*pending);
    co_await save;
  }
  JSONValue body = JSONValue::object({{"deviceId", pending->deviceId},
                                      {"platform", "macos"},
                                      {"label", pending->label},
                                      {"challengeId", pending->challengeId},
                                      {"code", pending->code},
                                      {"requestId", pending->requestId},
                                      {"claimSecret", pending->claimSecret}});
  auto post = send<PairingReceipt>(*pending, "v1/pairing/requests", std::move(body), std::move(configuration),
                                   std::move(clientLocale), std::move(diagnostics), PairingReceipt::read);
  PairingReceipt receipt = co_await post;
  if (receipt.requestId != pending->requestId) throw invalidPairingResponse();
  co_return receipt;
}

Task<PairingReceipt> resumeTask(Vault vault, Log diagnostics, HttpConfiguration configuration,
                                std::optional<std::string> clientLocale) {
  auto stored = vault->pendingPairing();
  std::optional<PendingPairing> pending = co_await stored;
  if (!pending) throw BackendFailure("pairing_missing");
  auto request = requestTask(vault, std::move(diagnostics), pending->endpoint, pending->challengeId, pending->code,
                             pending->label, std::move(configuration), std::move(clientLocale));
  co_return co_await request;
}

void checkCredentialParts(const PendingPairing& pending) {
  BackendBinding::validateEndpoint(pending.endpoint);
  BackendClient::validateToken(pending.sessionToken);
}

Task<std::optional<ConnectionSession>> completeTask(Vault vault, Log diagnostics, HttpConfiguration configuration,
                                                    std::optional<std::string> clientLocale) {
  auto stored = vault->pendingPairing();
  std::optional<PendingPairing> pending = co_await stored;
  if (!pending) throw BackendFailure("pairing_missing");
  JSONValue body = JSONValue::object({{"requestId", pending->requestId},
                                      {"claimSecret", pending->claimSecret},
                                      {"sessionToken", pending->sessionToken}});
  auto post = send<PairingCompleteReceipt>(*pending, "v1/pairing/complete", std::move(body), configuration,
                                           clientLocale, diagnostics, PairingCompleteReceipt::read);
  PairingCompleteReceipt receipt = co_await post;
  if (receipt.requestId != pending->requestId) throw invalidPairingResponse();
  if (receipt.state != PairingCompleteReceipt::State::completed) co_return std::nullopt;
  if (receipt.deviceId != pending->deviceId) throw BackendFailure("binding_mismatch", std::nullopt, true);

  checkCredentialParts(*pending);
  std::string locale = ClientLocale::resolve(clientLocale);
  HttpSessionScope scope{BackendClient::makeSession(configuration, std::chrono::seconds(15), diagnostics)};
  HttpRequest request = BackendClient::standardRequest("GET", appendingPathComponent(pending->endpoint, "v1/session"),
                                                       pending->sessionToken, locale);
  auto read =
      BackendClient::response(std::move(request), scope.session, false, BackendClient::defaultAnswerCap, nullptr);
  std::string bytes = co_await read;
  scope.session->invalidateAndCancel();
  std::optional<ConnectionSession> session;
  try {
    session = ConnectionSession::read(parseJSON(bytes));
  } catch (const std::exception&) {
    throw BackendFailure("invalid_session_identity");
  }
  if (session->deviceId() != pending->deviceId) throw BackendFailure("binding_mismatch");

  // The endpoint, the token, then the session's three ids.
  BackendConnectionCredential credential{pending->endpoint, session->serverId(), session->accountId(),
                                         session->deviceId(), pending->sessionToken};
  credential.validate();
  auto save = vault->saveConnectionCredential(credential);
  co_await save;
  auto finish = vault->finishPairing(*pending);
  co_await finish;
  co_return session;
}

Task<void> discardTask(Vault vault) {
  auto stored = vault->pendingPairing();
  std::optional<PendingPairing> pending = co_await stored;
  if (!pending) co_return;
  auto finish = vault->finishPairing(*pending);
  co_await finish;
}

}  // namespace

Task<std::optional<PendingPairing>> NativePairingConnection::pending() const { return vault_->pendingPairing(); }

Task<void> NativePairingConnection::discardPending() const { return discardTask(vault_); }

Task<PairingReceipt> NativePairingConnection::request(std::string endpoint, std::string challengeId, std::string code,
                                                      std::string label, HttpConfiguration configuration,
                                                      std::optional<std::string> clientLocale) const {
  return requestTask(vault_, diagnostics_, std::move(endpoint), std::move(challengeId), std::move(code),
                     std::move(label), std::move(configuration), std::move(clientLocale));
}

Task<PairingReceipt> NativePairingConnection::resumeRequest(HttpConfiguration configuration,
                                                            std::optional<std::string> clientLocale) const {
  return resumeTask(vault_, diagnostics_, std::move(configuration), std::move(clientLocale));
}

Task<std::optional<ConnectionSession>> NativePairingConnection::complete(
    HttpConfiguration configuration, std::optional<std::string> clientLocale) const {
  return completeTask(vault_, diagnostics_, std::move(configuration), std::move(clientLocale));
}

}  // namespace kw
