#include "features/voice/NativeSpeech.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "backend/clientrules/TextRules.h"
#include "features/voice/NativeBubblePacing.h"
#include "features/voice/NativeLipLevel.h"
#include "features/voice/NativeSoundFile.h"
#include "features/voice/NativeSpeechPlaybackError.h"
#include "features/voice/NativeSpeechSplit.h"
#include "features/voice/NativeSpeechSynthesizing.h"
#include "support/async/CancellationError.h"
#include "support/async/OnWorker.h"
#include "support/async/Sleep.h"
#include "support/async/ThreadPoolExecutor.h"
#include "support/base/NativeError.h"
#include "support/files/PrivateDirectories.h"
#include "support/localization/Localization.h"
#include "support/text/Text.h"

namespace kw {

struct NativeSpeech::Segment {
  std::string text;
  bool aside = false;
  std::optional<std::string> mood;
  std::shared_ptr<const platform::PcmAudio> audio;
  std::vector<double> envelope;
  // What the sound's levels are multiplied by to read as the envelope does.
  double lipScale = 1;
  double duration = 0;
  std::string source = "silent";
  std::optional<std::filesystem::path> file;
};

namespace {

constexpr double frameSeconds = 1.0 / NativeLipLevel::framesPerSecond;
// How much longer than its sound a playback may take before it is ended.
constexpr double playbackGraceSeconds = 3;

// Sound ready to play with its lip levels, made on a worker.
struct Voiced {
  std::shared_ptr<const platform::PcmAudio> audio;
  std::vector<double> envelope;
  double lipScale = 1;

  explicit Voiced(platform::PcmAudio sound, const std::vector<platform::VoiceEvent>& events = {})
      : audio(std::make_shared<platform::PcmAudio>(std::move(sound))),
        envelope(NativeLipLevel::envelope(*audio, events)),
        lipScale(NativeLipLevel::normalize(envelope)) {}
};

Voiced voicedFromFile(const std::filesystem::path& file) { return Voiced(NativeSoundFile::read(file)); }

std::string failureCode(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const NativeError& e) {
    if (e.code() && !e.code()->empty()) return *e.code();
  } catch (...) {
  }
  return "voice_synthesis_failed";
}

void removeQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

kw::Task<void> releaseWhenIdle(std::shared_ptr<NativeSpeechSynthesizing> synthesizer, Executor* worker) {
  co_await kw::sleep(kw::durationFromSeconds(NativeSpeech::idleReleaseSeconds));
  auto release = kw::onWorker([synthesizer] { synthesizer->releaseIdleResources(); }, *worker);
  co_await release;
}

}  // namespace

NativeSpeech::NativeSpeech(kw::Executor& executor, Host host)
    : NativeSpeech(executor, std::move(host), Helpers{}, Playback{}) {}

NativeSpeech::NativeSpeech(kw::Executor& executor, Host host, Helpers helpers, Playback playback)
    : executor_(executor), host_(std::move(host)), helpers_(std::move(helpers)), playback_(std::move(playback)) {
  if (!playback_.worker) playback_.worker = &ThreadPoolExecutor::shared();
  if (!playback_.speechFolder.empty()) {
    // Files left by a run that ended before it could delete them.
    std::error_code error;
    createPrivateDirectories(playback_.speechFolder, error);
    for (const auto& entry : std::filesystem::directory_iterator(playback_.speechFolder, error)) {
      std::error_code ignored;
      if (entry.is_regular_file(ignored) || entry.is_symlink(ignored)) removeQuietly(entry.path());
    }
  }
}

NativeSpeech::~NativeSpeech() {
  *alive_ = false;
  if (task_) task_.cancel();
  if (idleTimer_) idleTimer_.cancel();
  if (playing_) playing_->stop();
  deleteFiles();
}

bool NativeSpeech::lastPlaybackPlayed() const {
  const std::string& source = lastPlaybackSource_;
  return source == "synthesized" || source == "system" || source == "placeholder" || source == "silent";
}

bool NativeSpeech::current(const std::shared_ptr<bool>& alive, std::int64_t generation) const {
  return *alive && generation_ == generation && task_;
}

bool NativeSpeech::speak(const std::string& text, const std::optional<std::string>& mood,
                         const std::optional<std::string>& asideIntent, bool preview,
                         const std::function<bool()>& beforeStart) {
  stop();
  if (host_.isQuiet && host_.isQuiet()) return false;
  if (text.empty()) return false;
  if (text.size() > maximumTextBytes) {
    if (host_.showError) {
      host_.showError(std::make_exception_ptr(NativeError("speech_text_too_long", "speech_text_too_long")));
    }
    return false;
  }
  if (beforeStart && !beforeStart()) return false;

  NativeSpeechSplit::Parts parts = NativeSpeechSplit::split(text);
  ++generation_;
  previewGeneration_ = preview ? std::optional<std::int64_t>(generation_) : std::nullopt;
  lastPlaybackSource_ = "none";
  ownsSpeechMood_ = false;
  if (idleTimer_) {
    idleTimer_.cancel();
    idleTimer_ = {};
  }
  setTask(kw::spawn(executor_, run(std::move(parts.displayText), std::move(parts.asideText), mood, asideIntent,
                                   preview, generation_)));
  return true;
}

void NativeSpeech::stop() {
  if (!task_) return;
  const bool preview = previewGeneration_ && *previewGeneration_ == generation_;
  task_.cancel();
  if (playing_) {
    playing_->stop();
    playing_.reset();
  }
  deleteFiles();
  setTask({});
  ownsSpeechMood_ = false;
  if (onLevel) onLevel(0);
  if (onCancelSpeech) onCancelSpeech();
  if (preview && previewStatus_ == "playing") setPreviewStatus("idle");
  scheduleIdleRelease();
  if (onStopped) onStopped();
}

JSONValue NativeSpeech::voicePreview(const std::string& name, const std::string& text) {
  auto status = [this] { return JSONValue::object({{"status", JSONValue(previewStatus_)}}); };
  if (name == "voice.preview") {
    if (speaking()) {
      setPreviewStatus("error");
      return JSONValue(false);
    }
    return JSONValue(speak(text, std::nullopt, std::nullopt, true, {}));
  }
  if (name == "voice.preview.status") return status();
  if (name == "voice.preview.stop") {
    if (speaking() && previewGeneration_ && *previewGeneration_ == generation_) stop();
    return status();
  }
  if (name == "voice.preview.reject") {
    setPreviewStatus("error");
    return JSONValue(false);
  }
  throw NativeError("engine-native-unsupported", "engine-native-unsupported");
}

void NativeSpeech::invalidateIdleTimer() {
  if (idleTimer_) idleTimer_.cancel();
  idleTimer_ = {};
}

std::string NativeSpeech::voiceFor(const std::string& language, const std::string& text) {
  bool han = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = kw::text::nextScalar(text, i);
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) return "ja";  // kana
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) han = true;
  }
  if (han) return language.starts_with("ja") ? "ja" : "cmn";
  return "en-us";
}

void NativeSpeech::setTask(kw::TaskHandle<void> task) {
  const bool was = speaking();
  task_ = std::move(task);
  if (was != speaking() && onSpeakingChanged) onSpeakingChanged(speaking());
}

void NativeSpeech::setPreviewStatus(const std::string& status) {
  if (previewStatus_ == status) return;
  previewStatus_ = status;
  if (onVoicePreviewStateChanged) onVoicePreviewStateChanged(status);
}

void NativeSpeech::deleteFiles() {
  for (const auto& file : files_) removeQuietly(file);
  files_.clear();
}

void NativeSpeech::scheduleIdleRelease() {
  if (!helpers_.speechSynthesizer) return;
  if (idleTimer_) idleTimer_.cancel();
  idleTimer_ = kw::spawn(executor_, releaseWhenIdle(helpers_.speechSynthesizer, playback_.worker));
}

kw::Task<void> NativeSpeech::prepare(Segment& segment, bool placeholder, std::shared_ptr<bool> alive,
                                     std::int64_t generation) {
  Executor& worker = *playback_.worker;
  if (!playback_.output) {
    segment.duration = NativeBubblePacing::holdDuration(segment.text);
    co_return;
  }
  if (placeholder) {
    std::optional<Voiced> voiced;
    try {
      auto read = kw::onWorker([file = playback_.placeholderSound] { return voicedFromFile(file); }, worker);
      voiced = co_await read;
    } catch (const NativeSpeechPlaybackError&) {
      // An unreadable placeholder leaves the segment silent.
    }
    if (voiced) {
      segment.audio = voiced->audio;
      segment.envelope = std::move(voiced->envelope);
      segment.lipScale = voiced->lipScale;
      segment.duration = segment.audio->seconds();
      segment.source = "placeholder";
    } else {
      segment.duration = NativeBubblePacing::holdDuration(segment.text);
    }
    co_return;
  }

  const std::string spoken = kw::clientrules::text::speak(segment.text);
  if (helpers_.speechSynthesizer && !playback_.speechFolder.empty()) {
    std::optional<std::filesystem::path> file;
    std::exception_ptr failure;
    try {
      auto synthesize = kw::onWorker(
          [synthesizer = helpers_.speechSynthesizer, spoken, folder = playback_.speechFolder] {
            return synthesizer->synthesize(spoken, folder);
          },
          worker);
      file = co_await synthesize;
    } catch (const kw::CancellationError&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!current(alive, generation)) {
      if (file) removeQuietly(*file);
      co_return;
    }
    if (file) {
      files_.push_back(*file);
      segment.file = file;
      std::optional<Voiced> voiced;
      try {
        auto read = kw::onWorker([path = *file] { return voicedFromFile(path); }, worker);
        voiced = co_await read;
      } catch (const NativeSpeechPlaybackError&) {
        failure = std::make_exception_ptr(NativeError("voice_output_unreadable", "voice_output_unreadable"));
      }
      if (!current(alive, generation)) co_return;
      if (voiced) {
        lastSynthesisFailed_ = false;
        lastSynthesisFailureCode_.reset();
        segment.audio = voiced->audio;
        segment.envelope = std::move(voiced->envelope);
        segment.lipScale = voiced->lipScale;
        segment.duration = segment.audio->seconds();
        segment.source = "synthesized";
        co_return;
      }
    }
    lastSynthesisFailed_ = true;
    lastSynthesisFailureCode_ = failureCode(failure);
  }

  if (playback_.voice) {
    const std::string language = playback_.language ? playback_.language() : NativeLocalization::language();
    std::optional<Voiced> voiced;
    try {
      auto speak = kw::onWorker(
          [voice = playback_.voice, spoken, name = voiceFor(language, spoken)] {
            platform::SpokenAudio result = voice->speak(spoken, name);
            return Voiced(std::move(result.audio), result.events);
          },
          worker);
      voiced = co_await speak;
    } catch (const platform::SystemVoiceError&) {
      // Text only, below.
    }
    if (voiced && !voiced->audio->samples.empty()) {
      segment.audio = voiced->audio;
      segment.envelope = std::move(voiced->envelope);
      segment.lipScale = voiced->lipScale;
      segment.duration = segment.audio->seconds();
      segment.source = "system";
      co_return;
    }
  }
  segment.duration = NativeBubblePacing::holdDuration(segment.text);
}

kw::Task<void> NativeSpeech::playSegment(Segment& segment, std::shared_ptr<bool> alive, std::int64_t generation) {
  if (segment.audio && playback_.output) {
    const JSONValue settings = playback_.settings ? playback_.settings() : JSONValue();
    const auto volume = static_cast<float>(std::clamp(settings.number("ttsVolume", 1.0), 0.0, 1.0));
    try {
      playing_ = playback_.output->play(segment.audio, volume);
    } catch (const platform::AudioDeviceError&) {
      // No speakers: the segment stays for as long as it would have played.
      segment.source = "silent";
    }
  }
  if (!playing_) {
    co_await kw::sleep(kw::durationFromSeconds(segment.duration));
    co_return;
  }

  const platform::PcmAudio& audio = *segment.audio;
  const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(audio.sampleRate / NativeLipLevel::framesPerSecond));
  std::size_t heard = 0;
  // A server that stops taking sound must not hold the speech forever.
  const Clock::TimePoint deadline = executor_.now() + kw::durationFromSeconds(audio.seconds() + playbackGraceSeconds);
  while (true) {
    co_await kw::sleep(kw::durationFromSeconds(frameSeconds));
    if (!current(alive, generation) || !playing_) co_return;
    if (executor_.now() >= deadline) playing_->stop();
    const std::size_t played = playing_->samplesPlayed();
    const bool finished = playing_->finished();
    if (played > heard && onLevel) {
      // The mouth follows what the listener heard since the last frame,
      // shut where the voice marked a pause.
      const std::size_t at = (played - 1) / window;
      const bool open = at >= segment.envelope.size() || segment.envelope[at] > 0;
      const double level = std::min(1.0, NativeLipLevel::rms(audio, heard, played) * segment.lipScale);
      onLevel(open ? static_cast<float>(level) : 0.0f);
    }
    heard = std::max(heard, played);
    if (finished) break;
  }
  const bool failed = playing_->failed();
  const double heardSeconds = static_cast<double>(playing_->samplesPlayed()) / audio.sampleRate;
  playing_.reset();
  if (onLevel) onLevel(0);
  if (failed) {
    // The speakers went away: the rest of the segment stays up unheard.
    segment.source = "silent";
    if (segment.duration > heardSeconds) co_await kw::sleep(kw::durationFromSeconds(segment.duration - heardSeconds));
  }
}

kw::Task<void> NativeSpeech::run(std::string display, std::string aside, std::optional<std::string> mood,
                                 std::optional<std::string> asideIntent, bool preview, std::int64_t generation) {
  // A stopped or replaced speech wakes cancelled or out of date and reports
  // nothing; after the owner is gone it touches nothing.
  const std::shared_ptr<bool> alive = alive_;
  if (!current(alive, generation)) co_return;
  std::string source = "silent";
  try {
    if (onDisplayText) onDisplayText(display);
    std::vector<Segment> segments;
    auto add = [&segments](const std::string& text, bool isAside, const std::optional<std::string>& segmentMood) {
      if (text.empty()) return;
      Segment& segment = segments.emplace_back();
      segment.text = text;
      segment.aside = isAside;
      segment.mood = segmentMood;
    };
    add(display, false, mood);
    add(aside, true, asideIntent);

    const JSONValue settings = playback_.settings ? playback_.settings() : JSONValue();
    const bool placeholder = settings.text("speechOutputMode", "tts") == "placeholder";
    for (Segment& segment : segments) {
      co_await prepare(segment, placeholder, alive, generation);
      if (!current(alive, generation)) co_return;
    }

    std::optional<double> gap;
    if (onPlanSpeech && !segments.empty()) {
      std::vector<NativePetSpeechSegment> plan;
      for (const Segment& segment : segments) {
        plan.push_back({.text = segment.text,
                        .mood = segment.mood,
                        .aside = segment.aside,
                        .envelope = segment.envelope.empty() ? std::nullopt
                                                             : std::optional<std::vector<double>>(segment.envelope),
                        .duration = segment.duration});
      }
      try {
        gap = onPlanSpeech(plan, 0);
      } catch (...) {
        // The renderer could not plan: the moods go the old way.
        gap.reset();
      }
      if (!current(alive, generation)) co_return;
    }
    ownsSpeechMood_ = gap.has_value();

    for (std::size_t i = 0; i < segments.size(); ++i) {
      Segment& segment = segments[i];
      if (i > 0 && gap && *gap > 0) {
        co_await kw::sleep(kw::durationFromSeconds(*gap));
        if (!current(alive, generation)) co_return;
      }
      if (!ownsSpeechMood_ && onLegacySpeechMood) onLegacySpeechMood(segment.mood);
      if (onDisplaySegment) onDisplaySegment(segment.text, segment.aside, segment.duration);
      if (!current(alive, generation)) co_return;
      if (i == 0) source = segment.source;
      if (preview) setPreviewStatus("playing");
      co_await playSegment(segment, alive, generation);
      if (!current(alive, generation)) co_return;
      if (i == 0) source = segment.source;  // the speakers may have refused it
      if (segment.file) {
        removeQuietly(*segment.file);
        std::erase(files_, *segment.file);
      }
    }
  } catch (const kw::CancellationError&) {
    co_return;
  }
  if (!current(alive, generation)) co_return;
  // Known once the speech played to its end: a stopped one stays "none".
  lastPlaybackSource_ = source;
  deleteFiles();
  ownsSpeechMood_ = false;
  setTask({});
  if (preview) setPreviewStatus("idle");
  scheduleIdleRelease();
  if (onCompleted) onCompleted(preview);
}

}  // namespace kw
