#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/pairing/PairedDevice.h"
#include "backend/pairing/PairingRecords.h"
#include "backend/vault/BackendConnectionCredential.h"
#include "support/async/Task.h"

namespace kw {

class BackendControlClient;

// The device calls of the account's control plane that the connected
// devices page and its pairing sheet make: the paged list, a pairing
// challenge, its status and the answer to a request. The store hands out
// one over the connected session's control client; the page's tests drive
// it with a scripted fake. Each call may fail with the control client's
// backend failures.
class NativeDeviceControl {
 public:
  virtual ~NativeDeviceControl() = default;

  // Endpoint and device id of this computer's binding.
  virtual const BackendConnectionCredential& credential() const = 0;
  virtual Task<PairedDevicePage> devices(std::int64_t limit, std::optional<std::string> cursor) = 0;
  virtual Task<PairingChallenge> createPairingChallenge() = 0;
  virtual Task<PairingChallengeStatus> pairingChallengeStatus(std::string challengeId) = 0;
  virtual Task<PairingReceipt> confirmPairing(std::string requestId, bool approve) = 0;

  // The calls of a real control client, which lives as long as this does.
  static std::shared_ptr<NativeDeviceControl> over(std::shared_ptr<BackendControlClient> client);
};

}  // namespace kw
