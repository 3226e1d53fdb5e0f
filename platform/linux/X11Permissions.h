#pragma once

#include "platform/Permissions.h"

namespace kw::platform {

// An X11 session gates neither screen capture nor accessibility: every
// client may read the screen and other clients' windows, so both count as
// granted.
class X11Permissions final : public Permissions {
 public:
  bool granted(std::string_view kind) override;
};

}  // namespace kw::platform
