#pragma once

#include <filesystem>
#include <string>

#include "support/async/Task.h"

namespace kw {

// The on-device speech recognizer for recorded files. This system has none
// that works offline, so every request ends with
// "on_device_transcription_unavailable" and the recorder turns to the
// whisper program when the user set one up.
class NativeSystemTranscriber {
 public:
  // Throws NativeError "on_device_transcription_unavailable";
  // CancellationError when the caller was cancelled first.
  kw::Task<std::string> transcribe(std::filesystem::path audio, std::string language);
};

}  // namespace kw
