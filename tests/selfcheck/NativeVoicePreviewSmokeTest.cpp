#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <typeinfo>

#include "support/base/NativeError.h"
#include "tests/selfcheck/SmokeTesting.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

// A preview on its own test profile, over a speech output the test scripts:
// the first request's answer, when its audio ends, and whether the bubble
// is still up by then and for how long after.
class VoicePreview : public SmokeRunFixture {
 protected:
  JSONValue firstAnswer = JSONValue(true);
  std::optional<std::chrono::milliseconds> audioEndsAfter;
  std::optional<std::chrono::milliseconds> bubbleHidesAfterAudio;
  std::vector<bool> keptCalls;
  const std::type_info* keptType = nullptr;

  // The handler in place is the one of before the run.
  bool handlerRestored() const { return host.completion && host.completion.target_type() == *keptType; }

  void SetUp() override {
    host.profile = "/t/brannock-native-shared-preview-1/profile";
    switches.sharedPreview = true;
    host.completion = [this](bool flag) { keptCalls.push_back(flag); };
    keptType = &host.completion.target_type();
    host.onInvoke = [this](const std::string& name, const JSONValue::Object& params) -> JSONValue {
      if (name == "voice.preview.status")
        return JSONValue::object({{"status", host.speechRunning ? "playing" : "idle"}});
      if (name == "voice.preview.stop") return JSONValue::object({{"status", "idle"}});
      if (name != "voice.preview") return JSONValue();
      if (!params.contains("text")) return JSONValue(false);
      host.bubble = true;
      if (audioEndsAfter) {
        executor.postAfter(*audioEndsAfter, [this] {
          if (bubbleHidesAfterAudio && bubbleHidesAfterAudio->count() < 0) host.bubble = false;
          host.speechCompletion()(true);
          if (bubbleHidesAfterAudio && bubbleHidesAfterAudio->count() >= 0) {
            executor.postAfter(*bubbleHidesAfterAudio, [this] { host.bubble = false; });
          }
        });
      }
      return firstAnswer;
    };
  }
};

TEST_F(VoicePreview, AudioThatNeverEndsStopsTheRunAfterTenSeconds) {
  const JSONValue report = run();
  EXPECT_EQ(report.text("previewError", ""), "Preview PCM did not finish");
  EXPECT_TRUE(report.flag("previewAccepted", false));
  EXPECT_EQ(report.find("actualSynthesisAndPcmSeconds"), nullptr);
  EXPECT_EQ(report.find("statusAtPcmCompletion"), nullptr);
  EXPECT_NEAR(took, 10, 0.02) << "no start pause, and the wait runs its ten seconds";
  EXPECT_EQ(host.phases, std::vector<std::string>{"preview-request"});
  EXPECT_TRUE(handlerRestored());
}

TEST_F(VoicePreview, ACancelledRunStillRestoresTheHandlerAndWritesItsReport) {
  auto handle = spawn(executor, NativeSmokeRun::run(host, reportFolder(), switches));
  executor.advance(std::chrono::seconds(2));
  EXPECT_FALSE(handlerRestored()) << "the run's own handler while it waits";
  handle.cancel();
  executor.advance(std::chrono::seconds(1));
  ASSERT_TRUE(handle.isDone());
  EXPECT_TRUE(handlerRestored());
  const JSONValue report = parseJSON(readFile(reportFolder() / "smoke.json"));
  EXPECT_EQ(report.text("previewError", ""), "cancelled");
}

TEST_F(VoicePreview, AFalseFirstAnswerStillWaitsForAnySpeechToEnd) {
  firstAnswer = JSONValue(false);
  const JSONValue report = run();
  EXPECT_FALSE(report.flag("previewAccepted", true));
  EXPECT_EQ(report.text("previewError", ""), "Preview PCM did not finish");
  EXPECT_NEAR(took, 10, 0.02);
}

TEST_F(VoicePreview, AnAnswerThatIsNoBoolReadsAsRefused) {
  firstAnswer = JSONValue::object({{"ok", true}});
  audioEndsAfter = 500ms;
  const JSONValue report = run();
  EXPECT_FALSE(report.flag("previewAccepted", true));
  EXPECT_TRUE(report.find("actualSynthesisAndPcmSeconds") != nullptr);
}

struct Hold {
  const char* name;
  std::chrono::milliseconds bubbleHides;  // negative: before the audio ends
  double holdSeconds;
  bool bubbleAfterHold;
};

class VoicePreviewHold : public VoicePreview, public ::testing::WithParamInterface<Hold> {};

TEST_P(VoicePreviewHold, TheBubbleHoldIsTimedFromTheEndOfTheAudio) {
  audioEndsAfter = 2s;
  bubbleHidesAfterAudio = GetParam().bubbleHides;
  const JSONValue report = run();
  EXPECT_EQ(report.find("previewError"), nullptr);
  EXPECT_NEAR(report.number("actualSynthesisAndPcmSeconds", -1), 2, 0.011);
  EXPECT_EQ(report.flag("actualBubbleAtPcmCompletion", true), GetParam().bubbleHides.count() >= 0);
  EXPECT_EQ(report.text("statusAtPcmCompletion", ""), "idle");
  EXPECT_FALSE(report.flag("heldPreviewRequestAccepted", true)) << "the parameterless request's own answer";
  EXPECT_EQ(report.text("statusAfterHeldRequest", ""), "idle");
  EXPECT_NEAR(report.number("actualPreviewHoldSeconds", -1), GetParam().holdSeconds, 0.011);
  EXPECT_EQ(report.flag("actualBubbleAfterHold", !GetParam().bubbleAfterHold), GetParam().bubbleAfterHold);
  EXPECT_EQ(host.phases, (std::vector<std::string>{"preview-request", "pcm-complete", "hold-complete"}));
  EXPECT_EQ(keptCalls, std::vector<bool>{true}) << "the kept handler hears the end too";
}

INSTANTIATE_TEST_SUITE_P(Bubble, VoicePreviewHold,
                         ::testing::Values(Hold{"hiddenBeforeTheAudioEnds", -1ms, 0, false},
                                           Hold{"hiddenAfterASecond", 1000ms, 1, false},
                                           Hold{"stillUpAfterFiveSeconds", 60000ms, 5, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(VoicePreview, OnlyThePlaceholderModeExercisesTheSettingsToggle) {
  audioEndsAfter = 100ms;
  bubbleHidesAfterAudio = 0ms;
  host.settingsDocument = JSONValue::object({{"speechOutputMode", "tts"}});
  JSONValue report = run();
  EXPECT_EQ(report.find("actualSettingsGestureStartedAudio"), nullptr);
  EXPECT_EQ(report.find("settingsWindowCloseRevokedCapability"), nullptr);
  EXPECT_EQ(host.panes, std::vector<std::string>{"speech"}) << "the settings window stays open";
}

TEST_F(VoicePreview, ThePlaceholderModeTogglesLeavesAndClosesTheSettings) {
  audioEndsAfter = 100ms;
  bubbleHidesAfterAudio = 0ms;
  host.settingsDocument = JSONValue::object({{"speechOutputMode", "placeholder"}});
  host.onToggle = [this] { host.speechRunning = !host.speechRunning; };
  // Leaving the speech pane stops the sound a little later; closing the
  // window stops it at once and takes the preview's right away.
  bool open = true;
  host.onPane = [this, &open](const std::string& pane) {
    if (pane == "brannock") executor.postAfter(300ms, [this] { host.speechRunning = false; });
    if (pane == "closed") {
      open = false;
      host.speechRunning = false;
    }
  };
  const auto answer = host.onInvoke;
  host.onInvoke = [answer, &open](const std::string& name, const JSONValue::Object& params) {
    if (name == "voice.preview" && !open) throw NativeError("chat-surface-unavailable");
    return answer(name, params);
  };
  const JSONValue report = run();
  EXPECT_EQ(report.find("previewError"), nullptr);
  EXPECT_TRUE(report.flag("actualSettingsGestureStartedAudio", false));
  EXPECT_TRUE(report.flag("actualSettingsToggleStoppedAudio", false));
  EXPECT_TRUE(report.flag("actualSettingsDisappearStoppedAudio", false));
  EXPECT_TRUE(report.flag("actualSettingsWindowCloseStoppedAudio", false));
  EXPECT_TRUE(report.flag("settingsWindowCloseRevokedCapability", false));
  EXPECT_EQ(host.panes, (std::vector<std::string>{"speech", "brannock", "speech", "closed"}));
  EXPECT_EQ(host.speechStops, 2);
  EXPECT_TRUE(handlerRestored());
}

TEST_F(VoicePreview, SoundThatOutlastsTheLeftPaneIsRecorded) {
  audioEndsAfter = 100ms;
  bubbleHidesAfterAudio = 0ms;
  host.settingsDocument = JSONValue::object({{"speechOutputMode", "placeholder"}});
  host.onToggle = [this] { host.speechRunning = !host.speechRunning; };
  const JSONValue report = run();
  EXPECT_FALSE(report.flag("actualSettingsDisappearStoppedAudio", true)) << "gave up after 0.8 s";
  EXPECT_FALSE(report.flag("settingsWindowCloseRevokedCapability", true)) << "a preview still accepted";
}

TEST_F(VoicePreview, AStatusWithoutTextIsLeftOutAndAMissingErrorIsEmpty) {
  audioEndsAfter = 100ms;
  bubbleHidesAfterAudio = 0ms;
  const auto answer = host.onInvoke;
  host.onInvoke = [answer](const std::string& name, const JSONValue::Object& params) {
    if (name == "voice.preview.status") return JSONValue::object({{"status", 3}});
    return answer(name, params);
  };
  const JSONValue report = run();
  EXPECT_EQ(report.find("statusAtPcmCompletion"), nullptr);
  EXPECT_EQ(report.find("statusAfterHeldRequest"), nullptr);
  EXPECT_TRUE(report.find("actualPreviewHoldSeconds") != nullptr) << "the run goes on";
  EXPECT_EQ(report.text("startupError", "-"), "");
}

}  // namespace
}  // namespace kw::testing
