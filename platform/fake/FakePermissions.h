#pragma once

#include <set>
#include <string>

#include "platform/Permissions.h"

namespace kw::platform {

// Grants what the test put in.
class FakePermissions final : public Permissions {
 public:
  std::set<std::string, std::less<>> grantedKinds;
  bool granted(std::string_view kind) override { return grantedKinds.contains(kind); }
};

}  // namespace kw::platform
