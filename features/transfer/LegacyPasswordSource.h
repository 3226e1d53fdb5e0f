#pragma once

#include <string_view>

#include "features/transfer/SecureBytes.h"

namespace kw {

// Where the former edition's safe-storage passwords are looked up: one item
// found by its "service" and "account" attributes, whatever schema stored it.
// The call blocks (the system may ask the user to unlock a keyring), so it
// runs under the secure store's watchdog.
class LegacyPasswordSource {
 public:
  enum class Status {
    found,     // an item matched; `password` holds its data, possibly empty
    notFound,  // no item has these attributes
    failed,    // the store refused or failed (locked, dismissed, no service)
  };
  struct Result {
    Status status = Status::notFound;
    SecureBytes password;
  };

  virtual ~LegacyPasswordSource() = default;
  virtual Result find(std::string_view service, std::string_view account) = 0;
};

}  // namespace kw
