#include "features/transfer/NativeLegacyProfileKeys.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>
#include <string>

#include "features/transfer/ElectronMigrationKey.h"
#include "services/NativeFailureReport.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"

namespace kw {

namespace {

// The 16 bytes of a key handed over as base64 text; none when the text is
// not exactly the 24 characters of 16 bytes.
bool decodeKey(const SecureBytes& text, SecureBytes& key) {
  if (text.size() != 24 || text.data()[22] != '=' || text.data()[23] != '=') return false;
  SecureBytes decoded(18);
  if (EVP_DecodeBlock(decoded.data(), text.data(), 24) != 18) return false;
  decoded.shrink(16);
  key = std::move(decoded);
  return true;
}

}  // namespace

Task<std::vector<SecureBytes>> NativeLegacyProfileKeys::keys() {
  std::vector<SecureBytes> found;
  for (const char* name : {"Kelwick", "pet-brannock"}) {
    co_await checkCancellation();
    std::exception_ptr failure;
    try {
      auto reading = ElectronMigrationKey::read({std::string(name)}, source_, launch_);
      SecureBytes text = co_await reading;
      SecureBytes key;
      if (!decodeKey(text, key)) throw NativeError("migration_secure_state_unavailable");
      if (std::find(found.begin(), found.end(), key) == found.end()) found.push_back(std::move(key));
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) NativeFailureReport::record("legacy_profile_key_unavailable", failure, "source_key", "warn", true);
  }
  co_return found;
}

}  // namespace kw
