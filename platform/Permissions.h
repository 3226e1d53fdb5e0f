#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kw::platform {

// Whether the system lets this program use a guarded capability: "screen"
// (capturing the screen), "microphone", "accessibility" (reading and
// driving other programs' windows) and "calendar". Main thread only.
class Permissions {
 public:
  virtual ~Permissions() = default;
  virtual bool granted(std::string_view kind) = 0;
  // "granted", "denied", "not-determined", "restricted" or "unknown".
  virtual std::string state(std::string_view kind) = 0;
  // Asks the user for the permission and returns once the system has
  // answered (the answer is read again through state()).
  virtual void request(std::string_view kind) = 0;
  // Asks like request() without waiting: `answered` runs on the main
  // thread once the system has answered (at once where nothing is asked).
  virtual void requestAccess(std::string_view kind, std::function<void()> answered) {
    request(kind);
    answered();
  }
  // Opens the system's settings page of the permission; false when there
  // is none or it did not open.
  virtual bool openSettings(std::string_view kind) = 0;
};

}  // namespace kw::platform
