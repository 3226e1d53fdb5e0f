#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"

namespace kw::platform {

// A mark the voice puts on its audio while it speaks.
struct VoiceEvent {
  enum class Kind { word, phoneme, sentence, end };
  Kind kind = Kind::word;
  // Where in the audio it falls, in samples from the start.
  std::size_t sample = 0;
  // The phoneme's name for a phoneme mark ("_" and its lengthened forms for
  // a pause); empty otherwise.
  std::string phoneme;
};

struct SpokenAudio {
  PcmAudio audio;
  // In the order the voice produced them.
  std::vector<VoiceEvent> events;
};

// The voice could not speak the text (no voice data, engine failure).
class SystemVoiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's text-to-speech voice, rendering into memory rather than to
// the speakers so that the caller chooses when and how loud to play.
class SystemVoice {
 public:
  virtual ~SystemVoice() = default;
  // Speaks `text` with the named voice ("cmn", "en-us", "ja"), falling back
  // to "en" when that voice is not installed. Blocks until the whole text
  // is rendered: call it off the main thread. Safe from any thread; calls
  // are served one at a time. Throws SystemVoiceError.
  virtual SpokenAudio speak(const std::string& text, const std::string& voice) = 0;
};

}  // namespace kw::platform
