// The quick panel's side of the delegate in virtual time: what its switches
// write and when the character follows, what the tray click and the
// actions do, and where the panel opens.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/NativeQuickPanelFlow.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// A store and a delegate that answer from plain fields and write down what
// they are asked, in order.
class QuickPanelFlowTest : public ::testing::Test {
 protected:
  QuickPanelFlowTest() {
    NativeQuickPanelFlow::Hooks hooks;
    hooks.connected = [this] { return connected; };
    hooks.settings = [this] { return settings; };
    hooks.permissions = [this] { return permissions; };
    hooks.stageDeviceLabel = [] { return std::optional<std::string>(); };
    hooks.quiet = [] { return NativeQuietState{}; };
    hooks.patchSettings = [this](JSONValue::Object patch) -> Task<void> {
      calls.push_back("patch " + writeJSON(JSONValue(patch)));
      co_await kw::sleep(1s);
      // The backend's answer, as the store publishes it.
      if (storedAnswer) settings = *storedAnswer;
    };
    hooks.refresh = [this]() -> Task<void> {
      calls.push_back("refresh");
      co_return;
    };
    hooks.toggleManualQuiet = [this]() -> Task<void> {
      calls.push_back("quiet");
      co_return;
    };
    hooks.settingsNavigation = &navigation;
    hooks.openSettingsWindow = [this] { calls.push_back("open settings"); };
    hooks.stopping = [this] { return stopping; };
    hooks.speaking = [] { return false; };
    hooks.requestedPetVisible = [this] { return requested; };
    hooks.presentPet = [this](bool visible) {
      requested = visible;
      calls.push_back(visible ? "present on" : "present off");
    };
    hooks.showWorkspace = [this] { calls.push_back("workspace"); };
    hooks.stopSpeech = [this] { calls.push_back("stop speech"); };
    hooks.quit = [this] { calls.push_back("quit"); };
    hooks.showPermissionGuide = [this] { calls.push_back("guide"); };
    hooks.showUpdate = [this](const NativeQuickPanelFlow::Update& update) { updates.push_back(update); };
    hooks.togglePanel = [this] {
      shown = !shown;
      return shown;
    };
    flow.emplace(executor, std::move(hooks));
  }

  ManualExecutor executor;
  NativeSettingsNavigation navigation;
  bool connected = true;
  bool stopping = false;
  bool requested = true;
  bool shown = false;
  JSONValue settings = parseJSON(R"({"brannockVisible": true})");
  JSONValue permissions;
  std::optional<JSONValue> storedAnswer;
  std::vector<std::string> calls;
  std::vector<NativeQuickPanelFlow::Update> updates;
  std::optional<NativeQuickPanelFlow> flow;
};

TEST_F(QuickPanelFlowTest, TheVisibilitySwitchWritesDisablesThePanelAndFollowsOnlyAConfirmedValue) {
  struct Case {
    const char* stored;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      {R"({"brannockVisible": false})", {R"(patch {"brannockVisible":false})", "present off"}},
      // The backend kept the old value, or answered something that is no
      // Boolean: the character stays.
      {R"({"brannockVisible": true})", {R"(patch {"brannockVisible":false})"}},
      {R"({"brannockVisible": "false"})", {R"(patch {"brannockVisible":false})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    calls.clear();
    updates.clear();
    requested = true;
    settings = parseJSON(R"({"brannockVisible": true})");
    storedAnswer = parseJSON(c.stored);
    flow->setSetting(NativeQuickPanelSetting::visible, false);
    executor.runUntilIdle();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates.back().enabled) << "disabled while the write runs";
    EXPECT_TRUE(flow->writing());
    executor.advance(1s);
    EXPECT_EQ(calls, c.calls);
    EXPECT_FALSE(flow->writing());
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(updates.back().enabled) << "enabled again in every case";
    EXPECT_EQ(updates.back().brannockVisible, requested);
  }
}

TEST_F(QuickPanelFlowTest, ASwitchOfflineWhileQuittingOrDuringAWriteOnlySnapsBack) {
  // A second flip during a write.
  flow->setSetting(NativeQuickPanelSetting::visible, false);
  flow->setSetting(NativeQuickPanelSetting::recording, true);
  executor.advance(1s);
  EXPECT_EQ(calls, (std::vector<std::string>{R"(patch {"brannockVisible":false})"}));

  for (const auto& [offline, quitting] : {std::pair{true, false}, std::pair{false, true}}) {
    calls.clear();
    updates.clear();
    connected = !offline;
    stopping = quitting;
    flow->setSetting(NativeQuickPanelSetting::visible, false);
    executor.advance(2s);
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].enabled);
    EXPECT_TRUE(updates[0].brannockVisible) << "the switch shows the stored state";
  }
}

TEST(QuickPanelPatch, TheRecordingSwitchWritesTheWholeDebugObject) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {R"({})", R"({"debug":{"activitySamplingEnabled":true}})"},
      {R"({"debug": 3})", R"({"debug":{"activitySamplingEnabled":true}})"},
      {R"({"debug": {"activitySamplingEnabled": false, "trace": "on"}})",
       R"({"debug":{"activitySamplingEnabled":true,"trace":"on"}})"},
  };
  for (const auto& [settings, patch] : cases) {
    EXPECT_EQ(writeJSON(JSONValue(quickPanelPatch(NativeQuickPanelSetting::recording, true, parseJSON(settings)))),
              patch);
  }
}

TEST_F(QuickPanelFlowTest, OpeningThePanelRefreshesTheStoreAndNothingOpensWhileQuitting) {
  flow->toggle();
  executor.runUntilIdle();
  EXPECT_TRUE(shown);
  EXPECT_EQ(calls, (std::vector<std::string>{"refresh"}));
  EXPECT_EQ(updates.size(), 1u) << "the panel is brought up to date before it opens";

  flow->toggle();
  executor.runUntilIdle();
  EXPECT_FALSE(shown);
  EXPECT_EQ(calls.size(), 1u) << "closing refreshes nothing";

  stopping = true;
  flow->toggle();
  executor.runUntilIdle();
  EXPECT_FALSE(shown);
  EXPECT_EQ(updates.size(), 2u);
}

TEST_F(QuickPanelFlowTest, RecordingRecoveryOpensThePrivacyPaneAndTheGuideOnlyForTheScreenPermission) {
  const JSONValue waiting = parseJSON(
      R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2026-01-01T00:00:00Z"}})");
  struct Case {
    const char* permissions;
    bool guide;
  };
  const std::vector<Case> cases{
      {R"({"screen": {"granted": false}})", true},
      {R"({"screen": {"granted": false, "requiresRestart": true}})", false},
      {R"({"screen": {"granted": true}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.permissions);
    calls.clear();
    settings = waiting;
    permissions = parseJSON(c.permissions);
    navigation.select(NativeSettingsPane::about, std::nullopt);
    flow->perform(NativeQuickPanelAction::recordingRecovery);
    EXPECT_EQ(navigation.selectedPane().get(), NativeSettingsPane::recordsPrivacy);
    EXPECT_FALSE(navigation.pendingFocusRowID().get());
    std::vector<std::string> expected{"open settings"};
    if (c.guide) expected.push_back("guide");
    EXPECT_EQ(calls, expected);
  }
}

TEST_F(QuickPanelFlowTest, ActionsReachTheirDoors) {
  navigation.select(NativeSettingsPane::speech, std::string("row"));
  for (const auto action : NativeQuickPanel::actions) {
    if (action != NativeQuickPanelAction::recordingRecovery) flow->perform(action);
  }
  executor.runUntilIdle();
  EXPECT_EQ(calls, (std::vector<std::string>{"workspace", "open settings", "stop speech", "quit", "quiet"}));
  EXPECT_EQ(navigation.selectedPane().get(), NativeSettingsPane::speech) << "settings reopen on the last pane";
  EXPECT_FALSE(navigation.pendingFocusRowID().get()) << "without a row to focus";
}

TEST(QuickPanelAnchor, UnderTheIconOrAtThePointerWhenTheHostGivesNoGeometry) {
  EXPECT_EQ(quickPanelAnchor({1200, 0, 24, 24}, {5, 5}), (NativeRect{1200, 0, 24, 24}));
  EXPECT_EQ(quickPanelAnchor({0, 0, 0, 0}, {640, 12}), (NativeRect{640, 12, 1, 1}));
  EXPECT_EQ(quickPanelAnchor({30, 0, 24, 0}, {640, 12}), (NativeRect{640, 12, 1, 1}));
}

}  // namespace
}  // namespace kw
