#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kw {

// What the device reports of itself with each presence update.
struct NativePresenceUpdate {
  // The revision of the last view, sent as the expected revision.
  std::int64_t revision = 0;
  std::string surfaceRole;  // "pet" or "workspace"
  bool visible = false;
  bool available = false;
  double systemIdleSec = 0;  // since the last user input on the system
  bool browserReadAvailable = false;
  std::optional<bool> deviceBlocked;
  // The user's last explicit interaction with the character: whole
  // milliseconds since 1970 UTC.
  std::optional<double> explicitAt;
};

}  // namespace kw
