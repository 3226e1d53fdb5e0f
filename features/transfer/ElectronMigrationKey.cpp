#include "features/transfer/ElectronMigrationKey.h"

#include <openssl/evp.h>

#include <climits>
#include <utility>

#include "features/account/SecureStore.h"
#include "support/base/NativeError.h"

namespace kw {

namespace {

// Chromium's safe-storage scheme on macOS, which the former edition's
// Electron runtime used: the salt and the iteration count are published
// constants of the scheme, not secrets of ours.
constexpr unsigned char schemeSalt[] = {'s', 'a', 'l', 't', 'y', 's', 'a', 'l', 't'};
constexpr int schemeIterations = 1003;
constexpr std::size_t keyLength = 16;

NativeError unavailable() { return NativeError("migration_secure_state_unavailable"); }

SecureBytes base64(const SecureBytes& key) {
  SecureBytes text(4 * ((key.size() + 2) / 3) + 1);
  const int written = EVP_EncodeBlock(text.data(), key.data(), static_cast<int>(key.size()));
  text.shrink(static_cast<std::size_t>(written));
  return text;
}

}  // namespace

SecureBytes ElectronMigrationKey::derive(const SecureBytes& password) {
  if (password.size() > static_cast<std::size_t>(INT_MAX)) throw unavailable();
  SecureBytes key(keyLength);
  if (PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                             schemeSalt, sizeof schemeSalt, schemeIterations, static_cast<int>(keyLength),
                             key.data()) != 1)
    throw unavailable();
  return key;
}

Task<SecureBytes> ElectronMigrationKey::read(std::vector<std::string> appNames,
                                             std::shared_ptr<LegacyPasswordSource> source, WorkLauncher launch) {
  // The whole search is one keychain operation under the watchdog: the
  // store may hold any of its calls while it asks the user.
  auto search = [names = std::move(appNames), source = std::move(source)]() -> SecureBytes {
    for (const std::string& name : names) {
      const std::string service = name + " Safe Storage";
      for (const std::string& account : {name, name + " Key"}) {
        LegacyPasswordSource::Result found = source->find(service, account);
        if (found.status == LegacyPasswordSource::Status::notFound) continue;
        // A refused read or an empty item ends the search for every name:
        // deriving from nothing would give a key of no password at all.
        if (found.status == LegacyPasswordSource::Status::failed || found.password.empty()) throw unavailable();
        const SecureBytes key = derive(found.password);
        return base64(key);
      }
    }
    throw unavailable();
  };
  auto call = SecureStore::execute(30, std::move(search), std::move(launch));
  SecureBytes text = co_await call;
  co_return text;
}

}  // namespace kw
