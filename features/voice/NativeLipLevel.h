#pragma once

#include <cstddef>
#include <vector>

#include "platform/SystemVoice.h"

namespace kw {

// How open the mouth is while speech plays, from the sound itself.
struct NativeLipLevel {
  // Windows per second: one per screen frame.
  static constexpr int framesPerSecond = 60;

  // The RMS (0 to 1) of each 1/60 s of `audio`. With voice marks, a window
  // that starts after a pause mark and before the next word mark is closed
  // (0): the breath between words shows as a shut mouth even where the
  // voice leaves a little noise. Without marks every window is open.
  static std::vector<double> envelope(const platform::PcmAudio& audio,
                                      const std::vector<platform::VoiceEvent>& events = {});
  // Scales `envelope` so that its loudest window reads 1 and answers the
  // factor (1 when it holds nothing louder than a faint hiss, RMS 0.01). The renderer reads a level as how
  // far the mouth opens, so a voice's loudest syllable opens it wide
  // whether the voice itself is loud or soft; the levels of the same sound
  // while it plays are scaled by the same factor.
  static double normalize(std::vector<double>& envelope);
  // The RMS (0 to 1) of samples [from, to) of `audio`.
  static double rms(const platform::PcmAudio& audio, std::size_t from, std::size_t to);
};

}  // namespace kw
