#pragma once

#include "platform/AudioOutput.h"

namespace kw::platform {

// The speakers through the PulseAudio client library (PipeWire's pulse
// server answers it too), the same stack the recorder uses. Each playback
// has its own stream and its own writer thread, so play() never waits for
// the server: a server that is missing or refuses the stream shows as a
// failed playback a moment later. The volume is applied to the samples, so
// it touches nothing else the user hears.
class PulseAudioOutput final : public AudioOutput {
 public:
  std::unique_ptr<AudioPlayback> play(std::shared_ptr<const PcmAudio> audio, float volume) override;
};

}  // namespace kw::platform
