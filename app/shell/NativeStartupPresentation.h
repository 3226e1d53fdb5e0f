#pragma once

#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw {

// What the user sees first: the workbench, the character alone, or
// nothing but the tray ("workspace", "pet-only", "quiet"), and whether the
// character is shown with it.
struct NativeStartupPresentation {
  std::string mode;
  bool petVisible = false;

  // A "show" from another launch, or a workbench asked for while the store
  // was starting, always means the workbench. Then a quiet launch or one at
  // login (--quiet, --launch-at-login) shows nothing; "openWorkspaceOnLaunch"
  // false (with onboarding done) shows the character alone.
  static NativeStartupPresentation decide(bool workspaceRequested, const std::vector<std::string>& arguments,
                                          const JSONValue& settings);

  // The settings the decision reads.
  static bool onboardingCompleted(const JSONValue& settings);
  static bool brannockVisible(const JSONValue& settings);
  // The character's model scale: "scale" when it is a number, else 0.5.
  static double modelScale(const JSONValue& settings);
};

}  // namespace kw
