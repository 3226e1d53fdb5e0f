#pragma once

#include <memory>
#include <string>
#include <vector>

#include "features/transfer/LegacyPasswordSource.h"
#include "features/transfer/SecureBytes.h"
#include "support/async/Task.h"
#include "support/async/Watchdog.h"

namespace kw {

// The key with which the former desktop edition (an Electron application)
// encrypted its "v10" values: PBKDF2-HMAC-SHA1 over its safe-storage
// password, with the scheme's published salt "saltysalt", 1003 iterations,
// 16 bytes.
struct ElectronMigrationKey {
  // Looks up each name's "<name> Safe Storage" item, under the account
  // "<name>" and then "<name> Key", in list order, and derives the key of the
  // first item found. Gives the key as base64 text (24 characters). Fails
  // with NativeError "migration_secure_state_unavailable" when no item
  // exists, the store fails, or an item is empty; with the secure store's
  // timeout error after 30 seconds; with CancellationError when the calling
  // task is cancelled. `launch` is for tests.
  static Task<SecureBytes> read(std::vector<std::string> appNames, std::shared_ptr<LegacyPasswordSource> source,
                                WorkLauncher launch = {});

  // The derivation alone; the password's bytes are used exactly as stored.
  // Throws NativeError "migration_secure_state_unavailable" when it fails.
  static SecureBytes derive(const SecureBytes& password);
};

}  // namespace kw
