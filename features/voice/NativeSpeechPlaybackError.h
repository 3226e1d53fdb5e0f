#pragma once

#include <stdexcept>
#include <string>

namespace kw {

// Speech audio could not be played: the sound could not be read (`decode`)
// or the speakers refused it (`device`).
class NativeSpeechPlaybackError : public std::runtime_error {
 public:
  enum class Stage { decode, device };

  NativeSpeechPlaybackError(Stage stage, const std::string& message) : std::runtime_error(message), stage_(stage) {}
  Stage stage() const { return stage_; }
  const char* stageName() const { return stage_ == Stage::decode ? "decode" : "device"; }

 private:
  Stage stage_;
};

}  // namespace kw
