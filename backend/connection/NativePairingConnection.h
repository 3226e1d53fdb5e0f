#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backend/pairing/PairingRecords.h"
#include "backend/transport/ConnectionSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "backend/vault/PendingPairing.h"
#include "support/async/Task.h"
#include "support/http/HttpConfiguration.h"

namespace kw {

class NativeRuntimeLog;

// Pairs this device with an account by invitation. Everything a repeated
// request needs (request id, device id, claim secret, session token) is
// kept in the vault as the pending pairing before the first request, so
// after a crash or a lost answer each request goes out again byte for byte.
// A value: it holds the vault and the log, nothing else, and its tasks keep
// their own copies of both.
class NativePairingConnection {
 public:
  NativePairingConnection(std::shared_ptr<KeychainBackendStore> vault, std::shared_ptr<NativeRuntimeLog> diagnostics)
      : vault_(std::move(vault)), diagnostics_(std::move(diagnostics)) {}

  Task<std::optional<PendingPairing>> pending() const;
  // Gives a pairing up without asking the backend.
  Task<void> discardPending() const;
  // Starts a pairing, or sends the pending one again when the arguments
  // name its invitation and label; another pending pairing is
  // "pairing_in_progress" and nothing is sent.
  Task<PairingReceipt> request(std::string endpoint, std::string challengeId, std::string code, std::string label,
                               HttpConfiguration configuration, std::optional<std::string> clientLocale) const;
  Task<PairingReceipt> resumeRequest(HttpConfiguration configuration, std::optional<std::string> clientLocale) const;
  // None while the backend has not completed the pairing; once it has, the
  // session the new token opens (active or not), with the connection
  // credential saved and the pending pairing gone.
  Task<std::optional<ConnectionSession>> complete(HttpConfiguration configuration,
                                                  std::optional<std::string> clientLocale) const;

 private:
  std::shared_ptr<KeychainBackendStore> vault_;
  std::shared_ptr<NativeRuntimeLog> diagnostics_;
};

}  // namespace kw
