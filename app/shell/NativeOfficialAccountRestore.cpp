#include "app/shell/NativeOfficialAccountRestore.h"

#include <exception>

#include "store/NativeStoreSeams.h"
#include "support/async/Cancellation.h"
#include "support/documents/ClientData.h"

namespace kw {

Task<void> restoreOfficialAccount(std::shared_ptr<OfficialIntegration> official, std::string distribution,
                                  std::optional<std::string> connectedEndpoint,
                                  std::optional<std::string> officialEndpoint) {
  DistributionCapabilities edition;
  try {
    edition = ClientData::distribution().resolve(ClientPlatform::macos, distribution);
  } catch (const std::exception&) {
    co_return;
  }
  if (edition.officialSignIn != DistributionOfficialSignIn::email &&
      edition.officialSignIn != DistributionOfficialSignIn::steam) {
    co_return;
  }
  if (!official || !connectedEndpoint || !officialEndpoint || *connectedEndpoint != *officialEndpoint) co_return;
  if (co_await isCancelled()) co_return;
  try {
    co_await official->refreshAccount();
  } catch (const std::exception&) {
    // The account shows its own state; a failed background refresh leaves
    // it as it was.
  }
}

}  // namespace kw
