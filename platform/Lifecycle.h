#pragma once

#include <functional>
#include <string_view>

namespace kw::platform {

// The machine's own availability: the screen locking and unlocking, the
// system going to sleep and waking. Each change is reported by its word:
// "lock-screen", "unlock-screen", "suspend", "resume".
class Lifecycle {
 public:
  // Called on a thread of the source's own; the receiver hands the word on
  // to where it is needed.
  using Observer = std::function<void(std::string_view event)>;

  virtual ~Lifecycle() = default;
  // Starts reporting to `observer`; at most once.
  virtual void start(Observer observer) = 0;
  // Stops reporting; when it returns the observer is no longer called.
  virtual void stop() = 0;
};

}  // namespace kw::platform
