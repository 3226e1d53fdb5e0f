#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kw::platform {

// Mono 16-bit PCM at its own rate: what the voice hands to the speakers.
struct PcmAudio {
  int sampleRate = 22050;
  std::vector<std::int16_t> samples;

  double seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0; }
};

// One sound being played. The owner polls it (once per screen frame) for how
// far the device has got; it stops on stop() or when it is destroyed.
class AudioPlayback {
 public:
  virtual ~AudioPlayback() = default;
  // Samples the device has consumed so far, at most the clip's length.
  virtual std::size_t samplesPlayed() const = 0;
  // Every sample reached the device's output, or the playback stopped.
  virtual bool finished() const = 0;
  // The device failed during the playback; finished() is then true.
  virtual bool failed() const = 0;
  // Ends the sound at once; the device lets go of it.
  virtual void stop() = 0;
};

// The device failed to start a playback (no server, no sink).
class AudioDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The speakers. One playback at a time is what the voice uses, but each
// play() is independent.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts playing `audio` at `volume` (0 to 1). Throws AudioDeviceError
  // when the device cannot take it. Safe from the main thread: it does not
  // wait for the sound.
  virtual std::unique_ptr<AudioPlayback> play(std::shared_ptr<const PcmAudio> audio, float volume) = 0;
};

}  // namespace kw::platform
