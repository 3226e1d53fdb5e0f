#pragma once

#include "platform/AudioInput.h"

namespace kw::platform {

// The microphone through the PulseAudio client library's simple API
// (PipeWire's pulse server answers it too): the session's default source
// as 16-bit little-endian mono PCM at 16 kHz, read on a thread of the
// recording's own into a WAV file whose header's sizes are written when
// the recording ends.
class PulseAudioInput final : public AudioInput {
 public:
  std::unique_ptr<AudioRecorder> recorder(const std::filesystem::path& file) override;
};

}  // namespace kw::platform
