#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AudioOutput.h"

namespace kw::platform {

// Speakers for tests: every play is recorded with its PCM and volume, and a
// playback advances with the clock it is given (seconds), so a test that
// moves virtual time moves the sound with it.
class FakeAudioOutput final : public AudioOutput {
 public:
  struct Played {
    std::shared_ptr<const PcmAudio> audio;
    float volume = 0;
  };

  explicit FakeAudioOutput(std::function<double()> now) : now_(std::move(now)) {}

  // The next play() throws AudioDeviceError while set.
  bool failToOpen = false;
  // Playbacks started while set never move: a server that stopped taking
  // sound.
  bool stall = false;
  std::vector<Played> played;
  // How many playbacks were stopped before their end.
  int stopped = 0;

  std::unique_ptr<AudioPlayback> play(std::shared_ptr<const PcmAudio> audio, float volume) override {
    if (failToOpen) throw AudioDeviceError("no audio device");
    played.push_back({audio, volume});
    return std::make_unique<Playback>(*this, std::move(audio), now_(), stall);
  }

 private:
  class Playback final : public AudioPlayback {
   public:
    Playback(FakeAudioOutput& owner, std::shared_ptr<const PcmAudio> audio, double start, bool stalled)
        : owner_(owner), audio_(std::move(audio)), start_(start), stalled_(stalled) {}
    std::size_t samplesPlayed() const override {
      if (stoppedAt_) return *stoppedAt_;
      if (stalled_) return 0;
      const double elapsed = std::max(0.0, owner_.now_() - start_);
      return std::min(audio_->samples.size(), static_cast<std::size_t>(elapsed * audio_->sampleRate + 0.5));
    }
    bool finished() const override { return stoppedAt_ || samplesPlayed() >= audio_->samples.size(); }
    bool failed() const override { return false; }
    void stop() override {
      if (stoppedAt_) return;
      if (!finished()) ++owner_.stopped;
      stoppedAt_ = samplesPlayed();
    }

   private:
    FakeAudioOutput& owner_;
    std::shared_ptr<const PcmAudio> audio_;
    double start_;
    bool stalled_;
    std::optional<std::size_t> stoppedAt_;
  };

  std::function<double()> now_;
};

}  // namespace kw::platform
