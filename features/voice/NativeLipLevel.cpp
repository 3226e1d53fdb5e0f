#include "features/voice/NativeLipLevel.h"

#include <algorithm>
#include <cmath>

namespace kw {

double NativeLipLevel::rms(const platform::PcmAudio& audio, std::size_t from, std::size_t to) {
  to = std::min(to, audio.samples.size());
  if (from >= to) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double s = audio.samples[i] / 32768.0;
    sum += s * s;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<double> NativeLipLevel::envelope(const platform::PcmAudio& audio,
                                             const std::vector<platform::VoiceEvent>& events) {
  std::vector<double> levels;
  if (audio.sampleRate <= 0 || audio.samples.empty()) return levels;
  const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(audio.sampleRate / framesPerSecond));
  const std::size_t count = (audio.samples.size() + window - 1) / window;
  levels.reserve(count);

  // Marks come in audio order; walk them alongside the windows.
  using Kind = platform::VoiceEvent::Kind;
  bool open = events.empty();
  std::size_t next = 0;
  for (std::size_t w = 0; w < count; ++w) {
    const std::size_t start = w * window;
    while (next < events.size() && events[next].sample <= start) {
      const platform::VoiceEvent& event = events[next++];
      if (event.kind == Kind::word) {
        open = true;
      } else if (event.kind == Kind::end || (event.kind == Kind::phoneme && event.phoneme.starts_with('_'))) {
        open = false;
      }
    }
    levels.push_back(open ? rms(audio, start, start + window) : 0.0);
  }
  return levels;
}

double NativeLipLevel::normalize(std::vector<double>& envelope) {
  // A sound no louder than a faint hiss is left as it is: it must not
  // open the mouth wide.
  constexpr double faintest = 0.01;
  const auto loudest = std::max_element(envelope.begin(), envelope.end());
  if (loudest == envelope.end() || !(*loudest >= faintest)) return 1;
  const double factor = 1 / *loudest;
  for (double& level : envelope) level = std::min(1.0, level * factor);
  return factor;
}

}  // namespace kw
