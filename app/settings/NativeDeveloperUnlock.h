#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace kw {

class NativeUserDefaults;

// Whether the developer sections of the settings window show. The fifth tap
// on the about pane's version text unlocks them for good (the flag is kept
// in the user's defaults); the lock button removes the flag. Taps are
// counted only for the life of one settings view, with no time window.
struct NativeDeveloperUnlock {
  static constexpr std::string_view defaultsKey = "KelwickDeveloperTools";
  static constexpr std::int64_t tapsToUnlock = 5;

  std::int64_t taps = 0;
  std::shared_ptr<NativeUserDefaults> defaults;
  bool isUnlocked = false;

  // No taps yet; unlocked when the defaults hold true under the key.
  static NativeDeveloperUnlock make(std::shared_ptr<NativeUserDefaults> defaults);

  // One tap: from the fifth on, unlocked and the flag written (again).
  void tap();
  // Removes the flag and starts counting again.
  void lock();
};

}  // namespace kw
