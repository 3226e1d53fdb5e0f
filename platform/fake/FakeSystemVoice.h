#pragma once

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/SystemVoice.h"

namespace kw::platform {

// A system voice for tests: a steady tone of `secondsPerByte` per byte of
// text at 16 kHz, one word mark at the start and an end mark, and a record
// of what it was asked. `fail` makes it throw SystemVoiceError.
class FakeSystemVoice final : public SystemVoice {
 public:
  static constexpr int rate = 16000;
  double secondsPerByte = 0.05;
  bool fail = false;

  SpokenAudio speak(const std::string& text, const std::string& voice) override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(text, voice);
    if (fail) throw SystemVoiceError("voice unavailable");
    SpokenAudio spoken;
    spoken.audio.sampleRate = rate;
    const auto count = static_cast<std::size_t>(secondsPerByte * static_cast<double>(text.size()) * rate);
    spoken.audio.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      spoken.audio.samples[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.1));
    }
    spoken.events.push_back({VoiceEvent::Kind::word, 0, {}});
    spoken.events.push_back({VoiceEvent::Kind::end, count, {}});
    return spoken;
  }

  std::vector<std::pair<std::string, std::string>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

}  // namespace kw::platform
