#include "features/voice/NativeSpeech.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/voice/NativeBubblePacing.h"
#include "features/voice/NativeSoundFile.h"
#include "features/voice/NativeSpeechSplit.h"
#include "features/voice/NativeSpeechSynthesizing.h"
#include "platform/fake/FakeAudioOutput.h"
#include "platform/fake/FakeSystemVoice.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "tests/features/voice/VoiceTesting.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using voicetesting::entries;
using voicetesting::TempFolder;

platform::PcmAudio tone(double seconds, int rate = 16000) {
  platform::PcmAudio audio;
  audio.sampleRate = rate;
  audio.samples.resize(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < audio.samples.size(); ++i) {
    audio.samples[i] = static_cast<std::int16_t>(10000 * std::sin(static_cast<double>(i) * 0.2));
  }
  return audio;
}

// An on-device synthesizer that writes one second of tone per call into the
// folder it is given, or fails with a code.
class FileSynthesizer final : public NativeSpeechSynthesizing {
 public:
  std::optional<std::string> failure;
  std::atomic<int> calls = 0;
  std::atomic<int> releases = 0;

  std::filesystem::path synthesize(const std::string&, const std::filesystem::path& directory) override {
    ++calls;
    if (failure) throw NativeError(*failure, *failure);
    const std::filesystem::path file = directory / ("segment-" + std::to_string(calls) + ".wav");
    NativeSoundFile::writeWav(file, tone(1.0));
    return file;
  }
  void releaseIdleResources() override { ++releases; }
};

// A speech output over a manual executor, the fake speakers and the fake
// system voice, writing every callback into one event list. Synthesis runs
// on the same executor, so everything happens in virtual time.
class SpeechFixture : public ::testing::Test {
 protected:
  SpeechFixture() {
    NativeSoundFile::writeWav(folder.path() / "placeholder.wav", tone(0.5, 8000));
    settings = JSONValue(JSONValue::Object{});
  }

  NativeSpeech& make(std::shared_ptr<NativeSpeechSynthesizing> synthesizer = nullptr) {
    NativeSpeech::Host host{.isQuiet = [this] { return quiet; },
                            .showError =
                                [this](std::exception_ptr error) {
                                  try {
                                    std::rethrow_exception(error);
                                  } catch (const NativeError& e) {
                                    events.push_back("error " + e.code().value_or(""));
                                  }
                                }};
    NativeSpeech::Playback playback{.voice = voice,
                                    .output = output,
                                    .placeholderSound = folder.path() / "placeholder.wav",
                                    .speechFolder = folder.path() / "speech",
                                    .worker = &executor,
                                    .settings = [this] { return settings; },
                                    .language = [] { return std::string("en-US"); }};
    speech.emplace(executor, std::move(host), NativeSpeech::Helpers{std::move(synthesizer)}, std::move(playback));
    NativeSpeech& s = *speech;
    s.onDisplayText = [this](const std::string& text) { events.push_back("text " + text); };
    s.onDisplaySegment = [this](const std::string& text, bool aside, double) {
      events.push_back((aside ? "aside " : "main ") + text);
    };
    s.onPlanSpeech = [this](const std::vector<NativePetSpeechSegment>& segments, double) {
      std::string plan = "plan";
      for (const auto& segment : segments) {
        plan += (segment.aside.value_or(false) ? " aside:" : " main:") + segment.mood.value_or("-");
        EXPECT_GT(segment.duration.value_or(0), 0);
        if (segment.envelope) envelopes.push_back(*segment.envelope);
      }
      events.push_back(plan);
      if (planFails) throw std::runtime_error("no director");
      return gap;
    };
    s.onLegacySpeechMood = [this](const std::optional<std::string>& mood) {
      events.push_back("mood " + mood.value_or("-"));
    };
    s.onLevel = [this](float level) { levels.push_back(level); };
    s.onCompleted = [this](bool preview) { events.push_back(preview ? "completed preview" : "completed"); };
    s.onStopped = [this] { events.push_back("stopped"); };
    s.onCancelSpeech = [this] { events.push_back("cancel"); };
    s.onSpeakingChanged = [this](bool speaking) { events.push_back(speaking ? "speaking" : "idle"); };
    s.onVoicePreviewStateChanged = [this](const std::string& status) { events.push_back("preview " + status); };
    return s;
  }

  double seconds() const { return kw::secondsFromDuration(executor.now().time_since_epoch()); }

  kw::ManualExecutor executor;
  TempFolder folder;
  std::shared_ptr<platform::FakeAudioOutput> output =
      std::make_shared<platform::FakeAudioOutput>([this] { return seconds(); });
  std::shared_ptr<platform::FakeSystemVoice> voice = std::make_shared<platform::FakeSystemVoice>();
  JSONValue settings;
  bool quiet = false;
  std::optional<double> gap = 0.5;
  bool planFails = false;
  std::vector<std::string> events;
  std::vector<float> levels;
  std::vector<std::vector<double>> envelopes;
  std::optional<NativeSpeech> speech;
};

TEST_F(SpeechFixture, RefusesQuietEmptyOverlongAndVetoedTextsAfterStoppingTheRunningSpeech) {
  NativeSpeech& s = make();
  struct Case {
    const char* name;
    bool quiet;
    std::string text;
    bool allowed;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"quiet", true, "hello", true, {"idle", "cancel", "stopped"}},
      {"empty", false, "", true, {"idle", "cancel", "stopped"}},
      {"overlong", false, std::string(NativeSpeech::maximumTextBytes + 1, 'a'), true,
       {"idle", "cancel", "stopped", "error speech_text_too_long"}},
      {"vetoed", false, "hello", false, {"idle", "cancel", "stopped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quiet = false;
    ASSERT_TRUE(s.speak("running", std::nullopt, std::nullopt, false, {}));
    executor.advance(100ms);
    events.clear();
    quiet = c.quiet;
    EXPECT_FALSE(s.speak(c.text, std::nullopt, std::nullopt, false, [&] { return c.allowed; }));
    executor.advance(60s);
    EXPECT_FALSE(s.speaking());
    EXPECT_EQ(events, c.events);
  }
  quiet = false;
  EXPECT_TRUE(s.speak(std::string(NativeSpeech::maximumTextBytes, 'a'), std::nullopt, std::nullopt, false, {}));
}

TEST_F(SpeechFixture, PlansAReplyWithItsAsideOnceThenShowsAndPlaysEachSegment) {
  struct Case {
    const char* name;
    std::optional<double> gap;
    bool planFails;
    bool ownsMood;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"planned",
       0.5,
       false,
       true,
       {"speaking", "text Hello there", "plan main:happy aside:curious", "main Hello there", "aside psst", "idle",
        "completed"}},
      {"no gap: legacy moods",
       std::nullopt,
       false,
       false,
       {"speaking", "text Hello there", "plan main:happy aside:curious", "mood happy", "main Hello there",
        "mood curious", "aside psst", "idle", "completed"}},
      {"planning failed: legacy moods",
       0.5,
       true,
       false,
       {"speaking", "text Hello there", "plan main:happy aside:curious", "mood happy", "main Hello there",
        "mood curious", "aside psst", "idle", "completed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    levels.clear();
    output->played.clear();
    gap = c.gap;
    planFails = c.planFails;
    NativeSpeech& s = make();
    ASSERT_TRUE(s.speak("Hello there <aside>psst</aside>", "happy", "curious", false, {}));
    EXPECT_EQ(s.lastPlaybackSource(), "none");
    executor.runUntilIdle();
    EXPECT_EQ(s.ownsSpeechMood(), c.ownsMood);
    EXPECT_EQ(s.lastPlaybackSource(), "none");

    // "Hello there" is 11 bytes of 0.05 s; the aside waits for the gap.
    executor.advance(540ms);
    EXPECT_EQ(events.back(), "main Hello there");
    executor.advance(40ms);
    EXPECT_EQ(events.back(), c.ownsMood ? "main Hello there" : "aside psst");
    executor.advance(c.ownsMood ? 500ms : 100ms);
    EXPECT_EQ(events.back(), "aside psst");
    executor.advance(1s);
    EXPECT_EQ(events, c.events);
    EXPECT_FALSE(s.ownsSpeechMood());
    EXPECT_EQ(s.lastPlaybackSource(), "system");
    ASSERT_EQ(output->played.size(), 2u);
    EXPECT_EQ(output->played[0].audio->samples.size(), 11u * 800u);
    EXPECT_EQ(voice->calls().back(), (std::pair<std::string, std::string>{"psst", "en-us"}));
    // The lips moved with the sound and closed at the end of each segment;
    // the voice's steady quarter-scale tone opens them all the way, as its
    // loudest sound does.
    ASSERT_FALSE(levels.empty());
    EXPECT_NEAR(*std::max_element(levels.begin(), levels.end()), 1.0f, 0.05f);
    EXPECT_EQ(levels.back(), 0.0f);
    // Each planned segment carries one lip level per frame of its sound, on
    // the same scale.
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0].size(), (8800u + 265u) / 266u);
    EXPECT_EQ(*std::max_element(envelopes[0].begin(), envelopes[0].end()), 1.0);
    envelopes.clear();
  }
}

TEST_F(SpeechFixture, StopMidSegmentEndsTheSoundAndDeletesItsFileWithoutCompleting) {
  auto synthesizer = std::make_shared<FileSynthesizer>();
  NativeSpeech& s = make(synthesizer);
  ASSERT_TRUE(s.speak("one <aside>two</aside>", std::nullopt, std::nullopt, false, {}));
  executor.advance(300ms);
  EXPECT_EQ(entries(folder.path() / "speech").size(), 2u);
  events.clear();

  s.stop();
  EXPECT_EQ(events, (std::vector<std::string>{"idle", "cancel", "stopped"}));
  EXPECT_TRUE(entries(folder.path() / "speech").empty());
  EXPECT_EQ(output->stopped, 1);
  EXPECT_EQ(levels.back(), 0.0f);
  executor.advance(10s);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(output->played.size(), 1u);
  EXPECT_EQ(s.lastPlaybackSource(), "none");
  EXPECT_FALSE(s.lastPlaybackPlayed());
}

TEST_F(SpeechFixture, PlayedFilesAreDeletedAndLeftoversSweptAtStart) {
  std::filesystem::create_directories(folder.path() / "speech");
  NativeSoundFile::writeWav(folder.path() / "speech" / "left-over.wav", tone(0.1));
  auto synthesizer = std::make_shared<FileSynthesizer>();
  NativeSpeech& s = make(synthesizer);
  EXPECT_TRUE(entries(folder.path() / "speech").empty());
  ASSERT_TRUE(s.speak("one", std::nullopt, std::nullopt, false, {}));
  executor.advance(2s);
  EXPECT_EQ(events.back(), "completed");
  EXPECT_TRUE(entries(folder.path() / "speech").empty());
}

TEST_F(SpeechFixture, EachMissingVoiceFallsToTheNextSource) {
  struct Case {
    const char* name;
    std::optional<std::string> synthesisFailure;
    bool voiceFails;
    bool deviceFails;
    std::string source;
    std::optional<std::string> failureCode;
  };
  const std::vector<Case> cases = {
      {"synthesized", std::nullopt, false, false, "synthesized", std::nullopt},
      {"system voice stands in", "voice_model_missing", false, false, "system", "voice_model_missing"},
      {"text only", "voice_runtime_load_failed", true, false, "silent", "voice_runtime_load_failed"},
      {"no speakers", std::nullopt, false, true, "silent", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto synthesizer = std::make_shared<FileSynthesizer>();
    synthesizer->failure = c.synthesisFailure;
    voice->fail = c.voiceFails;
    output->failToOpen = c.deviceFails;
    events.clear();
    double shown = 0;
    NativeSpeech& s = make(synthesizer);
    s.onDisplaySegment = [&](const std::string&, bool, double seconds) { shown = seconds; };
    ASSERT_TRUE(s.speak("Hello", std::nullopt, std::nullopt, false, {}));
    executor.runUntilIdle();
    EXPECT_EQ(s.lastSynthesisFailed(), c.synthesisFailure.has_value());
    EXPECT_EQ(s.lastSynthesisFailureCode(), c.failureCode);
    // Without sound a segment stays for its reading time.
    if (c.voiceFails) {
      EXPECT_EQ(shown, NativeBubblePacing::holdDuration("Hello"));
    }
    executor.advance(20s);
    EXPECT_EQ(events.back(), "completed");
    EXPECT_EQ(s.lastPlaybackSource(), c.source);
    // Heard or, without sound, shown: either way the line reached the user.
    EXPECT_TRUE(s.lastPlaybackPlayed());
    EXPECT_TRUE(entries(folder.path() / "speech").empty());
  }
}

TEST_F(SpeechFixture, ASpeakerThatStopsTakingSoundEndsItsSegmentAfterAGrace) {
  output->stall = true;
  NativeSpeech& s = make();
  ASSERT_TRUE(s.speak("Hello", std::nullopt, std::nullopt, false, {}));  // a quarter second of sound
  executor.advance(3200ms);
  EXPECT_TRUE(s.speaking());
  executor.advance(100ms);
  EXPECT_FALSE(s.speaking());
  EXPECT_EQ(events.back(), "completed");
  EXPECT_EQ(output->stopped, 1);
}

TEST_F(SpeechFixture, PlaceholderModePlaysTheAuthoredSoundAtTheVolumeOfEachPlay) {
  settings = JSONValue::object({{"speechOutputMode", JSONValue("placeholder")}, {"ttsVolume", JSONValue(0.3)}});
  NativeSpeech& s = make(std::make_shared<FileSynthesizer>());
  ASSERT_TRUE(s.speak("Hi <aside>there</aside>", std::nullopt, std::nullopt, false, {}));
  executor.advance(100ms);
  settings = JSONValue::object({{"speechOutputMode", JSONValue("placeholder")}, {"ttsVolume", JSONValue(0.8)}});
  executor.advance(5s);
  EXPECT_EQ(events.back(), "completed");
  EXPECT_EQ(s.lastPlaybackSource(), "placeholder");
  ASSERT_EQ(output->played.size(), 2u);
  EXPECT_EQ(output->played[0].audio->samples.size(), 4000u);
  EXPECT_FLOAT_EQ(output->played[0].volume, 0.3f);
  EXPECT_FLOAT_EQ(output->played[1].volume, 0.8f);
  EXPECT_TRUE(voice->calls().empty());
}

TEST_F(SpeechFixture, PreviewStatusFollowsItsOwnPreviewOnly) {
  NativeSpeech& s = make();
  EXPECT_EQ(s.voicePreview("voice.preview", "Hi"), JSONValue(true));
  EXPECT_EQ(s.previewGeneration(), s.generation());
  executor.runUntilIdle();
  EXPECT_EQ(s.voicePreview("voice.preview.status", ""), JSONValue::object({{"status", JSONValue("playing")}}));
  executor.advance(2s);
  EXPECT_EQ(events.back(), "completed preview");
  EXPECT_EQ(s.previewStatus(), "idle");

  // Speech already running: the preview plays nothing, and its stop leaves
  // that speech alone.
  ASSERT_TRUE(s.speak("a reply", std::nullopt, std::nullopt, false, {}));
  EXPECT_EQ(s.voicePreview("voice.preview", "Hi"), JSONValue(false));
  EXPECT_EQ(s.previewStatus(), "error");
  EXPECT_EQ(s.voicePreview("voice.preview.stop", ""), JSONValue::object({{"status", JSONValue("error")}}));
  EXPECT_TRUE(s.speaking());
  s.stop();

  EXPECT_EQ(s.voicePreview("voice.preview", "Hello again"), JSONValue(true));
  executor.advance(100ms);
  EXPECT_EQ(s.previewStatus(), "playing");
  EXPECT_EQ(s.voicePreview("voice.preview.stop", ""), JSONValue::object({{"status", JSONValue("idle")}}));
  EXPECT_FALSE(s.speaking());

  EXPECT_EQ(s.voicePreview("voice.preview.reject", ""), JSONValue(false));
  EXPECT_EQ(s.previewStatus(), "error");
  try {
    s.voicePreview("voice.preview.pause", "");
    ADD_FAILURE() << "an unknown name was answered";
  } catch (const NativeError& e) {
    EXPECT_EQ(e.code(), "engine-native-unsupported");
  }
  std::vector<std::string> statuses;
  for (const auto& event : events) {
    if (event.starts_with("preview ")) statuses.push_back(event);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"preview playing", "preview idle", "preview error", "preview playing",
                                                "preview idle", "preview error"}));
}

TEST_F(SpeechFixture, TheIdleTimerReleasesTheSynthesizerAfterTenQuietMinutesUnlessTheQuitEndsIt) {
  auto synthesizer = std::make_shared<FileSynthesizer>();
  NativeSpeech& s = make(synthesizer);
  // Each speech lasts a second of sound.
  ASSERT_TRUE(s.speak("one", std::nullopt, std::nullopt, false, {}));
  executor.advance(598s);
  EXPECT_EQ(synthesizer->releases, 0);
  // Speaking again starts the ten minutes afresh.
  ASSERT_TRUE(s.speak("two", std::nullopt, std::nullopt, false, {}));
  executor.advance(600s);
  EXPECT_EQ(synthesizer->releases, 0);
  executor.advance(2s);
  EXPECT_EQ(synthesizer->releases, 1);

  ASSERT_TRUE(s.speak("three", std::nullopt, std::nullopt, false, {}));
  executor.advance(2s);
  s.invalidateIdleTimer();
  executor.advance(700s);
  EXPECT_EQ(synthesizer->releases, 1);
}

TEST(NativeSpeechVoice, ChoosesTheVoiceByScriptThenInterfaceLanguage) {
  struct Case {
    const char* language;
    const char* text;
    const char* voice;
  };
  for (const Case& c : std::vector<Case>{{"en-US", "Hello", "en-us"},
                                         {"zh-CN", "Hello", "en-us"},
                                         {"en-US", "你好", "cmn"},
                                         {"ja-JP", "東京", "ja"},
                                         {"en-US", "こんにちは", "ja"},
                                         {"zh-CN", "東京へ", "ja"}}) {
    EXPECT_EQ(NativeSpeech::voiceFor(c.language, c.text), c.voice) << c.language << " " << c.text;
  }
}

TEST(NativeSpeechSplit, SplitsByTheRuleAndKeepsAtMostTwoThousandTexts) {
  EXPECT_EQ(NativeSpeechSplit::split("Hello there <aside>psst</aside>"),
            (NativeSpeechSplit::Parts{"Hello there", "psst"}));
  for (int i = 0; i < 2100; ++i) NativeSpeechSplit::split("text " + std::to_string(i));
  EXPECT_EQ(NativeSpeechSplit::cachedCount(), NativeSpeechSplit::cacheLimit);
  // A text evicted long ago is split afresh, with the same answer.
  EXPECT_EQ(NativeSpeechSplit::split("Hello there <aside>psst</aside>"),
            (NativeSpeechSplit::Parts{"Hello there", "psst"}));
}

TEST(NativeBubblePacing, RevealStepsGrowToTheWholeText) {
  EXPECT_EQ(NativeBubblePacing::revealSteps("Hi, you there."),
            (std::vector<std::string>{"Hi,", "Hi, you", "Hi, you there."}));
  // Characters; a closing mark comes with the character before it.
  EXPECT_EQ(NativeBubblePacing::revealSteps("你好。"), (std::vector<std::string>{"你", "你好。"}));
  EXPECT_EQ(NativeBubblePacing::revealSteps("Hi  "), (std::vector<std::string>{"Hi", "Hi  "}));
  EXPECT_EQ(NativeBubblePacing::revealSteps(""), (std::vector<std::string>{""}));
}

TEST(NativeBubblePacing, HoldDurationCountsTrimmedScalars) {
  EXPECT_EQ(NativeBubblePacing::holdDuration(" \n\t"), 2.6);
  EXPECT_EQ(NativeBubblePacing::holdDuration("  好  "), 3.2);
  EXPECT_DOUBLE_EQ(NativeBubblePacing::holdDuration(std::string(30, 'a')), 2.2 + 0.07 * 30);
  EXPECT_EQ(NativeBubblePacing::holdDuration(std::string(200, 'a')), 9);
}

}  // namespace

}  // namespace kw
