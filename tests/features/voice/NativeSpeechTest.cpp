#include "features/voice/NativeSpeech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "features/voice/NativeBubblePacing.h"
#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"

namespace kw {

namespace {

using namespace std::chrono_literals;

// A speech output over a manual executor that writes every callback into
// one event list.
class SpeechFixture : public ::testing::Test {
 protected:
  SpeechFixture()
      : speech(executor, {.isQuiet = [this] { return quiet; },
                          .showError =
                              [this](std::exception_ptr error) {
                                try {
                                  std::rethrow_exception(error);
                                } catch (const kw::NativeError& e) {
                                  events.push_back("error " + e.code().value_or(""));
                                }
                              }}) {
    speech.onDisplayText = [this](const std::string& text) { events.push_back("text " + text); };
    speech.onDisplaySegment = [this](const std::string& text, bool aside, double seconds) {
      events.push_back((aside ? "aside " : "main ") + text + " " + std::to_string(seconds).substr(0, 4));
    };
    speech.onCompleted = [this](bool preview) { events.push_back(preview ? "completed preview" : "completed"); };
    speech.onStopped = [this] { events.push_back("stopped"); };
    speech.onSpeakingChanged = [this](bool speaking) { events.push_back(speaking ? "speaking" : "idle"); };
  }

  kw::ManualExecutor executor;
  bool quiet = false;
  std::vector<std::string> events;
  NativeSpeech speech;
};

TEST_F(SpeechFixture, RefusesQuietEmptyOverlongAndVetoedTexts) {
  struct Case {
    const char* name;
    bool quiet;
    std::string text;
    bool allowed;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"quiet", true, "hello", true, {}},
      {"empty", false, "", true, {}},
      {"overlong", false, std::string(NativeSpeech::maximumTextBytes + 1, 'a'), true, {"error speech_text_too_long"}},
      {"vetoed", false, "hello", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    quiet = c.quiet;
    EXPECT_FALSE(speech.speak(c.text, std::nullopt, std::nullopt, false, [&] { return c.allowed; }));
    executor.advance(60s);
    EXPECT_FALSE(speech.speaking());
    EXPECT_EQ(events, c.events);
  }
  quiet = false;
  EXPECT_TRUE(speech.speak(std::string(NativeSpeech::maximumTextBytes, 'a'), std::nullopt, std::nullopt, false, {}));
}

TEST_F(SpeechFixture, ShowsMainTextThenAsideEachForItsLengthAndCompletesSilently) {
  ASSERT_TRUE(speech.speak("Hello there <aside>psst</aside>", "happy", std::nullopt, false, [] { return true; }));
  EXPECT_TRUE(speech.speaking());
  EXPECT_EQ(speech.lastPlaybackSource(), "none");
  executor.runUntilIdle();
  EXPECT_EQ(events, (std::vector<std::string>{"speaking", "text Hello there", "main Hello there 0.77"}));

  executor.advance(760ms);  // the main segment still shows
  EXPECT_EQ(events.size(), 3u);
  executor.advance(10ms);
  EXPECT_EQ(events.back(), "aside psst 0.28");
  executor.advance(280ms);
  EXPECT_EQ(events, (std::vector<std::string>{"speaking", "text Hello there", "main Hello there 0.77",
                                              "aside psst 0.28", "idle", "completed"}));
  EXPECT_FALSE(speech.speaking());
  EXPECT_EQ(speech.lastPlaybackSource(), "silent");
}

TEST_F(SpeechFixture, StopAndANewSpeechEndTheRunningOneWithoutCompletingIt) {
  ASSERT_TRUE(speech.speak("first", std::nullopt, std::nullopt, true, {}));
  EXPECT_EQ(speech.previewGeneration(), speech.generation());
  executor.runUntilIdle();
  ASSERT_TRUE(speech.speak("second", std::nullopt, std::nullopt, false, {}));
  EXPECT_FALSE(speech.previewGeneration());
  executor.advance(1s);
  EXPECT_EQ(events, (std::vector<std::string>{"speaking", "text first", "main first 0.35", "idle", "stopped",
                                              "speaking", "text second", "main second 0.42", "idle", "completed"}));

  events.clear();
  speech.stop();  // nothing plays: nothing to report
  ASSERT_TRUE(speech.speak("third", std::nullopt, std::nullopt, false, {}));
  speech.stop();
  executor.advance(1s);
  EXPECT_EQ(events, (std::vector<std::string>{"speaking", "idle", "stopped"}));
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
