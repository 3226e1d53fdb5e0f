#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/async/Executor.h"
#include "support/async/Spawn.h"

namespace kw {

// The character's speech output. This form plays no audio: a reply is shown
// as its main text and its aside, each for as long as reading it takes, and
// completes as played "silent". Main thread only; the callbacks run on the
// executor it is given.
class NativeSpeech {
 public:
  // What speech needs of the store.
  struct Host {
    // The user asked for quiet: nothing is spoken.
    std::function<bool()> isQuiet;
    // Shows an error to the user (a text over the limit).
    std::function<void(std::exception_ptr error)> showError;
  };

  // Longest text spoken, in UTF-8 bytes.
  static constexpr std::size_t maximumTextBytes = 18000;
  // Reading pace of a display segment, seconds per Unicode scalar.
  static constexpr double secondsPerScalar = 0.07;

  NativeSpeech(kw::Executor& executor, Host host);
  ~NativeSpeech();
  NativeSpeech(const NativeSpeech&) = delete;
  NativeSpeech& operator=(const NativeSpeech&) = delete;

  std::function<void(const std::string& text)> onDisplayText;
  std::function<void(const std::string& text, bool aside, double seconds)> onDisplaySegment;
  std::function<void(bool preview)> onCompleted;
  std::function<void()> onStopped;
  std::function<void(bool speaking)> onSpeakingChanged;

  // How the last reply was played: "none" while it starts, "silent" once
  // it completed.
  const std::string& lastPlaybackSource() const { return lastPlaybackSource_; }
  // While true the application leaves speech-sourced moods to speech; this
  // form plans no moods of its own.
  bool ownsSpeechMood() const { return false; }
  std::optional<std::int64_t> previewGeneration() const { return previewGeneration_; }
  std::int64_t generation() const { return generation_; }
  // A speech task runs: the character is speaking.
  bool speaking() const { return static_cast<bool>(task_); }

  // Stops what plays, then refuses (false) while quiet, for an empty text,
  // for a text over maximumTextBytes (showing "speech_text_too_long") or
  // when `beforeStart` answers false; otherwise starts speaking and answers
  // true.
  bool speak(const std::string& text, const std::optional<std::string>& mood,
             const std::optional<std::string>& asideIntent, bool preview, const std::function<bool()>& beforeStart);
  // Ends the running speech; reports onStopped when something was speaking.
  void stop();

 private:
  kw::Task<void> play(std::string display, std::string aside, bool preview, std::int64_t generation);
  void setTask(kw::TaskHandle<void> task);

  kw::Executor& executor_;
  Host host_;
  std::string lastPlaybackSource_ = "none";
  std::optional<std::int64_t> previewGeneration_;
  std::int64_t generation_ = 0;
  kw::TaskHandle<void> task_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kw
