#include "platform/linux/EspeakSystemVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "features/voice/NativeLipLevel.h"

namespace kw {

namespace {

using platform::VoiceEvent;

std::size_t countOf(const platform::SpokenAudio& spoken, VoiceEvent::Kind kind) {
  return static_cast<std::size_t>(std::count_if(spoken.events.begin(), spoken.events.end(),
                                                [kind](const VoiceEvent& e) { return e.kind == kind; }));
}

TEST(EspeakSystemVoice, RendersEachLanguageWithMarksInAudioOrder) {
  platform::EspeakSystemVoice voice;
  struct Case {
    const char* voice;
    const char* text;
    std::size_t words;
  };
  for (const Case& c : std::vector<Case>{{"en-us", "Hello there, my friend.", 4},
                                         {"cmn", "你好，今天怎么样？", 2},
                                         {"ja", "こんにちは、元気ですか。", 1},
                                         {"no-such-voice", "Hello there.", 2}}) {
    SCOPED_TRACE(c.voice);
    const platform::SpokenAudio spoken = voice.speak(c.text, c.voice);
    EXPECT_GT(spoken.audio.sampleRate, 8000);
    EXPECT_GT(spoken.audio.seconds(), 0.3);
    EXPECT_GE(countOf(spoken, VoiceEvent::Kind::word), c.words);
    EXPECT_GE(countOf(spoken, VoiceEvent::Kind::phoneme), 4u);
    EXPECT_EQ(countOf(spoken, VoiceEvent::Kind::end), 1u);
    EXPECT_TRUE(std::is_sorted(spoken.events.begin(), spoken.events.end(),
                               [](const VoiceEvent& a, const VoiceEvent& b) { return a.sample < b.sample; }));
    EXPECT_LE(spoken.events.back().sample, spoken.audio.samples.size() + 1000);
  }
}

TEST(EspeakSystemVoice, CallsFromManyThreadsAreServedOneAtATime) {
  platform::EspeakSystemVoice voice;
  const std::size_t alone = voice.speak("One two three.", "en-us").audio.samples.size();
  std::vector<std::future<std::size_t>> results;
  for (int i = 0; i < 4; ++i) {
    results.push_back(std::async(std::launch::async, [&voice] {
      return voice.speak("One two three.", "en-us").audio.samples.size();
    }));
  }
  // Interleaved renders would mix their samples into each other's results;
  // serialized ones differ only by the engine's small random variation.
  for (auto& result : results) EXPECT_NEAR(static_cast<double>(result.get()), static_cast<double>(alone), alone * 0.05);
}

TEST(NativeLipLevel, EnvelopeFollowsTheVoiceAndShutsAfterItsEnd) {
  platform::EspeakSystemVoice voice;
  const platform::SpokenAudio spoken = voice.speak("Hello there. How are you today?", "en-us");
  const std::vector<double> envelope = NativeLipLevel::envelope(spoken.audio, spoken.events);
  const std::size_t window = static_cast<std::size_t>(spoken.audio.sampleRate / 60);
  EXPECT_EQ(envelope.size(), (spoken.audio.samples.size() + window - 1) / window);
  EXPECT_GT(*std::max_element(envelope.begin(), envelope.end()), 0.05);
  // The pause at the full stop closes the mouth for a while.
  EXPECT_GT(std::count(envelope.begin(), envelope.end(), 0.0), 3);
}

TEST(NativeLipLevel, WindowsOpenOnWordsAndCloseOnPausesAndTheEnd) {
  platform::PcmAudio audio;
  audio.sampleRate = 600;  // ten samples per window
  audio.samples.assign(60, 16384);
  const std::vector<VoiceEvent> events = {{VoiceEvent::Kind::word, 10, {}},
                                          {VoiceEvent::Kind::phoneme, 25, "_:"},
                                          {VoiceEvent::Kind::phoneme, 30, "a"},
                                          {VoiceEvent::Kind::word, 40, {}},
                                          {VoiceEvent::Kind::end, 50, {}}};
  EXPECT_EQ(NativeLipLevel::envelope(audio, events), (std::vector<double>{0, 0.5, 0.5, 0, 0.5, 0}));
  EXPECT_EQ(NativeLipLevel::envelope(audio), std::vector<double>(6, 0.5));
  EXPECT_TRUE(NativeLipLevel::envelope(platform::PcmAudio{}).empty());
}

// The loudest window reads 1 whatever the voice's own loudness; silence
// and a faint hiss stay as they are.
TEST(NativeLipLevel, NormalizeScalesTheLoudestWindowToOne) {
  struct Case {
    std::vector<double> envelope, scaled;
    double factor;
  };
  const std::vector<Case> cases = {
      {{0, 0.05, 0.1, 0.025}, {0, 0.5, 1, 0.25}, 10},
      {{0.8, 0, 0.4}, {1, 0, 0.5}, 1.25},
      {{0, 0, 0}, {0, 0, 0}, 1},
      {{0.004, 0.008}, {0.004, 0.008}, 1},
      {{}, {}, 1},
  };
  for (Case c : cases) {
    const double factor = NativeLipLevel::normalize(c.envelope);
    EXPECT_DOUBLE_EQ(factor, c.factor);
    ASSERT_EQ(c.envelope.size(), c.scaled.size());
    for (std::size_t i = 0; i < c.scaled.size(); ++i) EXPECT_DOUBLE_EQ(c.envelope[i], c.scaled[i]) << i;
  }
}

}  // namespace

}  // namespace kw
