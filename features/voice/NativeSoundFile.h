#pragma once

#include <filesystem>

#include "platform/AudioOutput.h"

namespace kw {

// Sound files the voice reads and writes, through libsndfile.
struct NativeSoundFile {
  // Reads any format libsndfile knows, mixed down to mono 16-bit. Throws
  // NativeSpeechPlaybackError (decode) when the file is missing, unreadable
  // or holds no sound.
  static platform::PcmAudio read(const std::filesystem::path& file);
  // Writes a mono 16-bit WAV file, created 0600. Throws std::runtime_error.
  static void writeWav(const std::filesystem::path& file, const platform::PcmAudio& audio);
};

}  // namespace kw
