#pragma once

#include "platform/SystemVoice.h"

namespace kw::platform {

// The system voice through espeak-ng, rendering synchronously into memory
// with word and phoneme marks. espeak-ng is one engine per process and not
// reentrant: every instance hands its texts to one thread that owns the
// engine, started on first use and living until the process ends.
class EspeakSystemVoice final : public SystemVoice {
 public:
  SpokenAudio speak(const std::string& text, const std::string& voice) override;
};

}  // namespace kw::platform
