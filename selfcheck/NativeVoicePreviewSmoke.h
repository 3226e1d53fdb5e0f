#pragma once

#include <filesystem>

#include "support/async/Task.h"

namespace kw {

class NativeSelfCheckHost;

// The voice preview variant of the smoke run: a preview through the store
// is spoken to the end of its audio, the bubble is held after it and then
// hidden, a second request and the status and stop commands answer as they
// should and, in the "placeholder" speech mode, the settings window's own
// toggle starts and stops the sound, leaving the speech pane or closing
// the window stops it and the closed window takes the preview's right
// away. The first failure ends the sequence; the report is still written.
class NativeVoicePreviewSmoke {
 public:
  static constexpr double pcmWaitSeconds = 10;
  static constexpr double holdWaitSeconds = 5;
  static constexpr double disappearWaitSeconds = 0.8;

  static Task<void> run(NativeSelfCheckHost& host, std::filesystem::path folder, bool exitAfterSmoke);
};

}  // namespace kw
