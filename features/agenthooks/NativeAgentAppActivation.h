#pragma once

#include <string>

namespace kw {
namespace platform {
class AppActivation;
}

// Brings a coding agent's host application forward when the user presses
// the agent button of the speech bubble.
struct NativeAgentAppActivation {
  // Does nothing unless `bundleID` is a valid identifier as it stands (an
  // alias such as "vscode" is not): activates a window of the application
  // when one is there, else launches its installed entry. Never fails.
  // Main thread.
  static void open(platform::AppActivation& activation, const std::string& bundleID);
};

}  // namespace kw
