#pragma once

#include <filesystem>

#include "selfcheck/NativeSmokeReport.h"
#include "support/async/Task.h"

namespace kw {

class NativeSelfCheckHost;

// The controls and typing variant of the smoke run: the hover controls
// under the character appear and stay put while the pointer moves onto
// them, and the typing button brings the workbench forward on the chat
// with its text input focused and the unsent draft kept. Adds to the base
// report; nothing fails, every observation is recorded as found.
class NativeControlsSmoke {
 public:
  // How long the typing button's focus may take to arrive.
  static constexpr double focusWaitSeconds = 3;

  static Task<void> run(NativeSelfCheckHost& host, std::filesystem::path folder, bool exitAfterSmoke,
                        smoke::Report report);
};

}  // namespace kw
