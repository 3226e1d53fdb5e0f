#pragma once

#include <filesystem>

#include "support/async/Task.h"

namespace kw {

class NativeSelfCheckHost;

// The shared-scope variant of the smoke run, on a connected test profile
// made for it: the workbench's draft goes through the workbench's command
// scope and back, a message is sent by clicking the composer's real send
// button, the character answers once in voice, bubble and text, hiding
// the character releases its playback and closing the workbench takes its
// right to the hosted voice away. The findings go into "smoke.json"; any
// failure ends the run as "normal_scope_smoke_failed" with what was found
// so far.
class NativeSharedScopeSmoke {
 public:
  static constexpr const char* profilePrefix = "brannock-native-shared-scope-";
  static constexpr const char* draft = "Synthetic native draft";
  static constexpr const char* message =
      "Remember this durable fictional fact in native-scoped-fixture.md: Native scoped fictional memory survives "
      "shutdown.";
  static constexpr const char* reply = "Saved the native fictional memory.";
  static constexpr double sendButtonWaitSeconds = 5;
  static constexpr double replyWaitSeconds = 5;

  static Task<void> run(NativeSelfCheckHost& host, std::filesystem::path folder, bool exitAfterSmoke);
};

}  // namespace kw
