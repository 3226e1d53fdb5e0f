#pragma once

#include <memory>
#include <vector>

#include "features/transfer/LegacyPasswordSource.h"
#include "features/transfer/SecureBytes.h"
#include "support/async/Task.h"
#include "support/async/Watchdog.h"

namespace kw {

// What the importer asks for the keys that decrypt a legacy profile.
class NativeLegacyProfileKeyProviding {
 public:
  virtual ~NativeLegacyProfileKeyProviding() = default;
  // The distinct 16-byte keys found, in the order of the application names.
  virtual Task<std::vector<SecureBytes>> keys() = 0;
};

// The keys of the former edition's two application names, "Kelwick" then
// "pet-brannock", read one after the other. A name without a usable item
// gives no key and one "legacy_profile_key_unavailable" warning; only a
// cancellation fails the call. Nothing is cached between calls.
class NativeLegacyProfileKeys : public NativeLegacyProfileKeyProviding {
 public:
  explicit NativeLegacyProfileKeys(std::shared_ptr<LegacyPasswordSource> source, WorkLauncher launch = {})
      : source_(std::move(source)), launch_(std::move(launch)) {}
  Task<std::vector<SecureBytes>> keys() override;

 private:
  std::shared_ptr<LegacyPasswordSource> source_;
  WorkLauncher launch_;
};

}  // namespace kw
