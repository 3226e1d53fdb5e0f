#pragma once

#include <string>
#include <string_view>

#include "support/async/Task.h"

namespace kw {

class NativeOnboardingStore;

// What the first-run pages share of the onboarding conversation. The
// window keeps one value per presentation; the operations act on the one
// store, on the main executor.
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
  static Task<void> advanceChapters(NativeOnboardingStore& store, std::string target);

  // Readies a connected profile to observe: the model-sharing consent, the
  // chapter "movein", a backend health check when the view has no fresh
  // health, and the capture preparation with the user's choice (`recording`
  // false: chatting only). True when the store then holds a view with a
  // welcome line. Every other outcome leaves a code in the store's error:
  // the failed step's own, or "onboarding_backend_unready"; a cancelled
  // task leaves the error as it was. A move-in that starts while the error
  // says the backend health expired or its provider changed checks the
  // health again whatever the view holds.
  static Task<bool> prepareMoveIn(NativeOnboardingStore& store, bool recording);

  // Completes onboarding. True when the view then carries `completedAt`;
  // a completion that returned without error but did not complete sets
  // "onboarding_backend_unready" (not in a cancelled task).
  static Task<bool> finishMoveIn(NativeOnboardingStore& store);

  // The character's short line for a failure code, in the current
  // interface language. Text-recognition codes, and their texts already
  // localized, give the text-recognition text; a code no row names gives
  // the line about not being able to start recording.
  static std::string failureMessage(std::string_view code);
};

// The text of a text-recognition failure code in the current interface
// language; any other code gives the text of "system_ocr_unavailable".
std::string nativeOCRFailureMessage(std::string_view code);

}  // namespace kw
