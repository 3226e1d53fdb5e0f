#pragma once

#include "features/transfer/LegacyPasswordSource.h"

namespace kw {

// The former edition's safe-storage passwords in the Secret Service: one item
// whose "service" and "account" attributes match, in any schema, so that a
// password placed with `secret-tool store --label=... service "Kelwick Safe
// Storage" account Kelwick` is found. A locked collection is unlocked (the
// service may prompt); a dismissed prompt or any other error is a failure.
class SecretServiceLegacyPasswords : public LegacyPasswordSource {
 public:
  Result find(std::string_view service, std::string_view account) override;
};

}  // namespace kw
