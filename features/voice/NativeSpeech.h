#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "character/behaviour/NativePetBodyEvent.h"
#include "platform/AudioOutput.h"
#include "platform/SystemVoice.h"
#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeSpeechSynthesizing;

// The character's speech output. A reply is split into its main text and
// its aside; each is voiced (the on-device synthesizer, else the system
// voice, else nothing), the renderer plans the whole speech once, and then
// each segment is shown and played in turn while the lip level follows the
// sound. Main thread only; the callbacks run on the executor it is given.
class NativeSpeech {
 public:
  // What speech needs of the store.
  struct Host {
    // The user asked for quiet: nothing is spoken.
    std::function<bool()> isQuiet;
    // Shows an error to the user (a text over the limit).
    std::function<void(std::exception_ptr error)> showError;
  };
  // The helper inputs of the composition that speech uses.
  struct Helpers {
    std::shared_ptr<NativeSpeechSynthesizing> speechSynthesizer;
  };
  // Where sound comes from and goes to. Without an output nothing is heard
  // and every segment stays for its reading time ("silent").
  struct Playback {
    std::shared_ptr<platform::SystemVoice> voice;
    std::shared_ptr<platform::AudioOutput> output;
    // The authored sound played in "placeholder" mode.
    std::filesystem::path placeholderSound;
    // The profile's private "speech" folder for synthesized files; none:
    // the on-device synthesizer is not asked.
    std::filesystem::path speechFolder;
    // Where blocking synthesis runs; none: the shared worker pool.
    Executor* worker = nullptr;
    // The settings document, read at each speech and each play
    // ("speechOutputMode", "ttsVolume"); none reads as the defaults.
    std::function<JSONValue()> settings;
    // The interface language ("zh-CN", "en-US", "ja-JP"); none reads as the
    // localization's.
    std::function<std::string()> language;
  };

  // Longest text spoken, in UTF-8 bytes.
  static constexpr std::size_t maximumTextBytes = 18000;
  // Seconds without speech before the on-device voice lets go of its
  // libraries and model.
  static constexpr double idleReleaseSeconds = 600;

  // Silent: no voice and no speakers.
  NativeSpeech(kw::Executor& executor, Host host);
  NativeSpeech(kw::Executor& executor, Host host, Helpers helpers, Playback playback);
  ~NativeSpeech();
  NativeSpeech(const NativeSpeech&) = delete;
  NativeSpeech& operator=(const NativeSpeech&) = delete;

  std::function<void(const std::string& status)> onVoicePreviewStateChanged;
  // The renderer plans the segments (audio starting after the delay, in
  // seconds) and answers the pause it wants between them; none, or a
  // throw, leaves moods to onLegacySpeechMood.
  std::function<std::optional<double>(const std::vector<NativePetSpeechSegment>& segments, double audioDelay)>
      onPlanSpeech;
  std::function<void()> onCancelSpeech;
  std::function<void(const std::optional<std::string>& mood)> onLegacySpeechMood;
  std::function<void(float level)> onLevel;
  std::function<void(const std::string& text)> onDisplayText;
  std::function<void(const std::string& text, bool aside, double seconds)> onDisplaySegment;
  std::function<void(bool preview)> onCompleted;
  std::function<void()> onStopped;
  std::function<void(bool speaking)> onSpeakingChanged;

  // How the last reply was played: "none" from its start until it played
  // to its end, then "synthesized", "system", "placeholder" or "silent"
  // (the source of its main segment).
  const std::string& lastPlaybackSource() const { return lastPlaybackSource_; }
  // Whether the last reply reached the user: heard in a voice (the
  // on-device one or the system's) or as the placeholder sound, or shown
  // for its reading time where no sound could be had. False from the start
  // of a speech until it played to its end.
  bool lastPlaybackPlayed() const;
  bool lastSynthesisFailed() const { return lastSynthesisFailed_; }
  const std::optional<std::string>& lastSynthesisFailureCode() const { return lastSynthesisFailureCode_; }
  // While true the application leaves speech-sourced moods to the
  // renderer's speech plan.
  bool ownsSpeechMood() const { return ownsSpeechMood_; }
  std::optional<std::int64_t> previewGeneration() const { return previewGeneration_; }
  std::int64_t generation() const { return generation_; }
  // A speech task runs: the character is speaking.
  bool speaking() const { return static_cast<bool>(task_); }
  // "idle", "playing" or "error".
  const std::string& previewStatus() const { return previewStatus_; }

  // Stops what plays, then refuses (false) while quiet, for an empty text,
  // for a text over maximumTextBytes (showing "speech_text_too_long") or
  // when `beforeStart` answers false; otherwise starts speaking and answers
  // true.
  bool speak(const std::string& text, const std::optional<std::string>& mood,
             const std::optional<std::string>& asideIntent, bool preview, const std::function<bool()>& beforeStart);
  // Ends the running speech: playback and synthesis end, its sound files
  // are deleted; reports onCancelSpeech and onStopped when something was
  // speaking.
  void stop();
  // The store's voice preview commands: "voice.preview" (answers whether
  // it started), "voice.preview.status", "voice.preview.stop",
  // "voice.preview.reject". Throws NativeError "engine-native-unsupported"
  // for any other name.
  JSONValue voicePreview(const std::string& name, const std::string& text);
  // The quit: the idle release timer ends without firing.
  void invalidateIdleTimer();

  // The system voice for a text in an interface language: Chinese and
  // Japanese script by their own voices, other text by the interface's.
  static std::string voiceFor(const std::string& language, const std::string& text);

 private:
  struct Segment;
  kw::Task<void> run(std::string display, std::string aside, std::optional<std::string> mood,
                     std::optional<std::string> asideIntent, bool preview, std::int64_t generation);
  kw::Task<void> prepare(Segment& segment, bool placeholder, std::shared_ptr<bool> alive, std::int64_t generation);
  kw::Task<void> playSegment(Segment& segment, std::shared_ptr<bool> alive, std::int64_t generation);
  void setTask(kw::TaskHandle<void> task);
  void setPreviewStatus(const std::string& status);
  void deleteFiles();
  void scheduleIdleRelease();
  bool current(const std::shared_ptr<bool>& alive, std::int64_t generation) const;

  kw::Executor& executor_;
  Host host_;
  Helpers helpers_;
  Playback playback_;
  std::string lastPlaybackSource_ = "none";
  bool lastSynthesisFailed_ = false;
  std::optional<std::string> lastSynthesisFailureCode_;
  bool ownsSpeechMood_ = false;
  std::optional<std::int64_t> previewGeneration_;
  std::int64_t generation_ = 0;
  std::string previewStatus_ = "idle";
  kw::TaskHandle<void> task_;
  kw::TaskHandle<void> idleTimer_;
  std::unique_ptr<platform::AudioPlayback> playing_;
  std::vector<std::filesystem::path> files_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kw
