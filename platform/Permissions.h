#pragma once

#include <string_view>

namespace kw::platform {

// Whether the system lets this program use a guarded capability: "screen"
// (capturing the screen) or "accessibility" (reading and driving other
// programs' windows). Main thread only.
class Permissions {
 public:
  virtual ~Permissions() = default;
  virtual bool granted(std::string_view kind) = 0;
};

}  // namespace kw::platform
