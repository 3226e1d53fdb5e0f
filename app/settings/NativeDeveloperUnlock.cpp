#include "app/settings/NativeDeveloperUnlock.h"

#include <utility>

#include "services/NativeUserDefaults.h"

namespace kw {

NativeDeveloperUnlock NativeDeveloperUnlock::make(std::shared_ptr<NativeUserDefaults> defaults) {
  NativeDeveloperUnlock unlock;
  unlock.isUnlocked = defaults && defaults->boolean(defaultsKey).value_or(false);
  unlock.defaults = std::move(defaults);
  return unlock;
}

void NativeDeveloperUnlock::tap() {
  // Saturating: a counter that can only be tapped by hand never overflows,
  // but nothing is lost by making sure.
  if (taps < INT64_MAX) ++taps;
  if (taps >= tapsToUnlock) {
    isUnlocked = true;
    if (defaults) defaults->set(defaultsKey, true);
  }
}

void NativeDeveloperUnlock::lock() {
  if (defaults) defaults->remove(defaultsKey);
  taps = 0;
  isUnlocked = false;
}

}  // namespace kw
