#include "app/surface/NativeQuickPanelState.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/json/JSON.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

using Action = NativeQuickPanelAction;
using Setting = NativeQuickPanelSetting;

class QuickPanelStateTest : public ::testing::Test {
 protected:
  void SetUp() override { kw::NativeLocalization::setLanguage("en-US"); }
  void TearDown() override { kw::NativeLocalization::setLanguage("zh-CN"); }

  static NativeQuickPanelState make(const char* settings, const char* permissions, bool enabled = true,
                                    const NativeQuietState& quiet = {}, bool speaking = false,
                                    std::optional<std::string> stage = std::nullopt) {
    return NativeQuickPanelState::make(kw::parseJSON(settings), kw::parseJSON(permissions), true, stage, speaking,
                                       quiet, enabled);
  }
};

const char* recordingSettings = R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "x"}})";
const char* recordingReport = R"({"screen": {"granted": true}, "samplingScheduled": true, "captureCount": 3})";

TEST_F(QuickPanelStateTest, BeforeTheFirstUpdateEverythingIsOffAndDisabled) {
  const auto state = NativeQuickPanelState::make(kw::JSONValue(), kw::JSONValue(), false, std::nullopt, false,
                                                 NativeQuietState{}, false);
  for (Setting setting : NativeQuickPanel::settings) {
    EXPECT_FALSE(state.at(setting).on);
    EXPECT_FALSE(state.at(setting).enabled);
  }
  EXPECT_FALSE(state.at(Action::stopSpeech).enabled);
  EXPECT_EQ(state.status, "Automatic recording paused");
  EXPECT_FALSE(state.recoveryShown);
  EXPECT_FALSE(state.stageLine);
}

TEST_F(QuickPanelStateTest, DisabledPanelStillOffersWorkbenchQuietSettingsAndQuit) {
  const auto state = make(R"({"debug": {"activitySamplingEnabled": true}})", "null", false);
  EXPECT_EQ(state.recording, NativeRecordingState::notStarted);
  EXPECT_TRUE(state.recoveryShown);
  EXPECT_FALSE(state.at(Action::recordingRecovery).enabled);
  EXPECT_FALSE(state.at(Setting::recording).enabled);
  EXPECT_FALSE(state.at(Setting::visible).enabled);
  EXPECT_TRUE(state.at(Setting::recording).on);
  for (Action action : {Action::workspace, Action::quiet, Action::settings, Action::quit}) {
    EXPECT_TRUE(state.at(action).enabled) << NativeQuickPanel::caseName(action);
  }
}

TEST_F(QuickPanelStateTest, TitlesAndSwitchStates) {
  const auto state = make(R"({"debug": {"activitySamplingEnabled": "yes"}})", "null", true, {}, true);
  EXPECT_FALSE(state.at(Setting::recording).on);  // only the boolean true counts
  EXPECT_TRUE(state.at(Setting::visible).on);
  EXPECT_EQ(state.at(Setting::recording).title, "Automatic activity recording");
  EXPECT_EQ(state.at(Setting::visible).title, "Show Brannock");
  EXPECT_EQ(state.at(Action::workspace).title, "Open Brannock Workbench");
  EXPECT_EQ(state.at(Action::settings).title, "Settings…");
  EXPECT_EQ(state.at(Action::stopSpeech).title, "Stop voice");
  EXPECT_TRUE(state.at(Action::stopSpeech).enabled);
  EXPECT_EQ(state.at(Action::quit).title, "Quit");
  EXPECT_EQ(state.at(Action::recordingRecovery).title, "Resolve");
}

TEST_F(QuickPanelStateTest, QuietTitlesAndStatus) {
  NativeQuietState automatic;
  automatic.automaticReasons = {"fullscreen"};
  auto state = make(recordingSettings, recordingReport, true, automatic);
  EXPECT_EQ(state.status, "Full screen or in a call — Brannock stays quiet");
  EXPECT_EQ(state.at(Action::quiet).title, "Quiet for 1 hour");
  EXPECT_EQ(state.recording, NativeRecordingState::recording);

  NativeQuietState manual;
  manual.manualUntil = std::chrono::system_clock::now() + std::chrono::minutes(30);
  state = make(recordingSettings, recordingReport, true, manual);
  EXPECT_EQ(state.at(Action::quiet).title, "Let her talk again");
  EXPECT_EQ(state.status.rfind("Quiet until ", 0), 0u) << state.status;

  state = make(recordingSettings, recordingReport);
  EXPECT_EQ(state.status, "Recording automatically");
  EXPECT_EQ(state.at(Action::quiet).title, "Quiet for 1 hour");
}

TEST_F(QuickPanelStateTest, StageLineAppearsWithALabel) {
  EXPECT_EQ(make("{}", "null", true, {}, false, "Studio Mac").stageLine, "Brannock is on Studio Mac");
  EXPECT_FALSE(make("{}", "null").stageLine);
}

TEST_F(QuickPanelStateTest, DotAndRecoveryFollowTheRecordingState) {
  struct Case {
    const char* report;
    NativeRecordingState state;
    BrannockColor dot;
    bool recovery;
  };
  const Case cases[] = {
      {"null", NativeRecordingState::starting, BrannockTheme::secondary(), false},
      {recordingReport, NativeRecordingState::recording, BrannockTheme::teal(), false},
      {R"({"screen": {"granted": false}})", NativeRecordingState::needsPermission, BrannockTheme::warning(), true},
      {R"({"items": {"screen": null}, "screen": {"granted": false, "requiresRestart": true}})",
       NativeRecordingState::needsRestart, BrannockTheme::warning(), true},
      {R"({"screen": {"granted": true}, "captureHealth": {"status": "blocked"}, "captureCount": 5})",
       NativeRecordingState::blocked, BrannockTheme::warning(), true},
      {R"({"items": {"screen": {"granted": true}}, "samplingScheduled": true, "captureCount": 0})",
       NativeRecordingState::starting, BrannockTheme::secondary(), false},
  };
  for (const Case& c : cases) {
    const auto state = make(recordingSettings, c.report);
    EXPECT_EQ(state.recording, c.state) << c.report;
    EXPECT_EQ(state.dot, c.dot) << c.report;
    EXPECT_EQ(state.recoveryShown, c.recovery) << c.report;
  }
}

TEST_F(QuickPanelStateTest, MoveInCaptureNeedsConsentAndAProbe) {
  const char* movein =
      R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"chapter": "movein", "screenConsent": %s, "probeOkAt": "t"}})";
  char withConsent[256];
  char withoutConsent[256];
  std::snprintf(withConsent, sizeof withConsent, movein, "{}");
  std::snprintf(withoutConsent, sizeof withoutConsent, movein, "null");
  EXPECT_TRUE(NativeRecording::captureEnabled(kw::parseJSON(withConsent)));
  EXPECT_FALSE(NativeRecording::captureEnabled(kw::parseJSON(withoutConsent)));
  EXPECT_EQ(NativeRecording::resolve(kw::parseJSON(withoutConsent), kw::JSONValue()), NativeRecordingState::notStarted);
}

TEST_F(QuickPanelStateTest, TagsAndWhichActionsCloseThePanelFirst) {
  struct Case {
    Action action;
    bool closes;
  };
  const Case cases[] = {{Action::workspace, true}, {Action::settings, true},          {Action::stopSpeech, false},
                        {Action::quit, true},      {Action::recordingRecovery, true}, {Action::quiet, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(NativeQuickPanel::closesPanelFirst(c.action), c.closes) << NativeQuickPanel::caseName(c.action);
    EXPECT_EQ(NativeQuickPanel::actionForTag(static_cast<int>(c.action)), c.action);
  }
  EXPECT_FALSE(NativeQuickPanel::actionForTag(6));
  EXPECT_FALSE(NativeQuickPanel::actionForTag(-1));
  EXPECT_EQ(NativeQuickPanel::settingForTag(1), Setting::visible);
  EXPECT_FALSE(NativeQuickPanel::settingForTag(2));
}

}  // namespace

}  // namespace kw
