#pragma once

#include <string>

#include "support/async/Task.h"

namespace kw {

class NativeStore;

// What the first-run pages share of the onboarding conversation. The
// window keeps one value per presentation; the operations act on the one
// store.
struct NativeOnboardingPresentation {
  // The onboarding page was shown in this run of the workbench.
  bool presentedThisSession = false;

  // Moves the backend's chapter forward to `target`, one chapter at a time
  // and each step awaited before the next, from the store's current chapter
  // ("meeting" when it shows none). Never moves backwards or repeats a
  // chapter; a target that is not a chapter name sends nothing. Stops after
  // a step that leaves the store's error set, once the running task is
  // cancelled, or once the store is no longer connected. Never throws: the
  // steps report their own failures through the store.
  static Task<void> advanceChapters(NativeStore& store, std::string target);
};

}  // namespace kw
