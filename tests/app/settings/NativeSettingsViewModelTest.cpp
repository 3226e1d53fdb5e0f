#include "app/settings/NativeSettingsViewModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/NativeSettingsBindings.h"
#include "app/settings/NativeSettingsPanes.h"
#include "services/NativeUserDefaults.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;
using Pane = NativeSettingsPane;

class SettingsViewModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSettingsStore store;
  std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
  std::vector<std::string> languages;
  std::vector<std::string> scrolls;
  int opened = 0;
  std::unique_ptr<NativeSettingsViewModel> model;

  void SetUp() override {
    store.navigation.onOpenSettings = [this] { ++opened; };
    make();
  }
  void make() {
    NativeSettingsViewModel::Options options;
    options.developerDefaults = defaults;
    options.applyLanguage = [this](std::string_view language) { languages.emplace_back(language); };
    model = std::make_unique<NativeSettingsViewModel>(store, executor, std::move(options));
    model->setScroll([this](const std::string& row, bool) { scrolls.push_back(row); });
    executor.runUntilIdle();
  }
  void snapshot(const char* json) {
    store.change([&](NativeSettingsReading& r) { r.snapshot = parseJSON(json); });
    executor.runUntilIdle();
  }
  NativeSettingsNavigation& navigation() { return store.navigation.settings(); }
};

TEST_F(SettingsViewModelTest, writesSendOnePatchPerChangeInOrderAndARefusedOneReadsBack) {
  store.change([](NativeSettingsReading& r) { r.settings = JSONValue(JSONValue::Object{}); });
  // Two quick changes of a section that is not stored yet.
  model->write(NativeSettingsBindings::nestedPatch("proactive", "silenceAfterUserMinutes", JSONValue(7.5)));
  model->write(NativeSettingsBindings::nestedPatch("proactive", "interrupt", JSONValue("ask")));
  executor.advance(50ms);
  ASSERT_EQ(store.patches.size(), 2u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"proactive": {"silenceAfterUserMinutes": 7.5}})"));
  EXPECT_EQ(JSONValue(store.patches[1]), parseJSON(R"({"proactive": {"interrupt": "ask"}})"));
  const auto shown = NativeSpeechPane::values(model->reading().settings);
  EXPECT_EQ(shown.silenceMinutes, 7.5);
  EXPECT_EQ(shown.interrupt, "ask");

  // A refused patch leaves the stored value, which the control shows again.
  store.refuse = "invalid_local_preferences";
  model->write(NativeSettingsBindings::patch("scale", JSONValue(0.8)));
  executor.advance(50ms);
  EXPECT_EQ(NativeCharacterPane::scale(model->reading().settings), 0.5);
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"patch_settings"});
}

TEST_F(SettingsViewModelTest, needsAttentionIsListedWithACountOrWhileSelected) {
  const auto listed = [&] {
    const auto panes = model->visiblePanes();
    return !panes.empty() && panes.front() == Pane::needsAttention;
  };
  EXPECT_FALSE(listed());
  EXPECT_EQ(model->visiblePanes().size(), 6u);
  snapshot(R"({"persistentT1": {"count": 2}})");
  EXPECT_TRUE(listed());
  snapshot(R"({"persistentT1": {"count": 0}})");
  EXPECT_FALSE(listed());
  // A deep link to one of its rows keeps it listed until another pane is chosen.
  store.navigation.openSettings(NativeSettingsRow::aiAttention);
  executor.runUntilIdle();
  EXPECT_TRUE(listed());
  model->selectPane(Pane::brannock);
  executor.runUntilIdle();
  EXPECT_FALSE(listed());
  snapshot(R"({"persistentT1": {"count": "3"}})");
  EXPECT_FALSE(listed());
}

TEST_F(SettingsViewModelTest, sidebarBadges) {
  struct Case {
    const char* what;
    const char* snapshot;
    std::optional<std::string> error;
    bool official;
    Pane pane;
    std::optional<std::string> badge;
  };
  for (const Case& c : {
           Case{"count 3.7", R"({"persistentT1": {"count": 3.7}})", {}, false, Pane::needsAttention, "3"},
           Case{"count 0.5", R"({"persistentT1": {"count": 0.5}})", {}, false, Pane::needsAttention, "0"},
           Case{"huge count", R"({"persistentT1": {"count": 1e300}})", {}, false, Pane::needsAttention,
                "9223372036854775807"},
           Case{"agents", R"({"persistentT1": {"agentPendingCount": 2}})", {}, false, Pane::general, "2"},
           Case{"agents as text", R"({"persistentT1": {"agentPendingCount": "2"}})", {}, false, Pane::general, {}},
           Case{"http_error with official", "{}", "http_error", true, Pane::aiAccount, "!"},
           Case{"not connected with official", "{}", "backend_not_connected", true, Pane::aiAccount, {}},
           Case{"AI flag without official", R"({"persistentT1": {"aiNeedsAttention": true}})", {}, false,
                Pane::aiAccount, "!"},
           Case{"AI flag with official", R"({"persistentT1": {"aiNeedsAttention": true}})", {}, true, Pane::aiAccount,
                {}},
           Case{"AI flag as 1", R"({"persistentT1": {"aiNeedsAttention": 1}})", {}, false, Pane::aiAccount, {}},
           Case{"character pane", R"({"persistentT1": {"count": 4}})", "http_error", false, Pane::brannock, {}},
       }) {
    SCOPED_TRACE(c.what);
    store.change([&](NativeSettingsReading& r) {
      r.snapshot = parseJSON(c.snapshot);
      r.error = c.error;
      r.hasOfficial = c.official;
    });
    executor.runUntilIdle();
    EXPECT_EQ(model->warning(c.pane), c.badge);
  }
}

TEST_F(SettingsViewModelTest, recordsBadgeFollowsTheRecordingState) {
  const std::string on =
      R"("debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "2024-05-01T10:00:00Z"})";
  struct Case {
    const char* what;
    std::string settings;
    const char* permissions;  // null: no report
    std::optional<std::string> badge;
  };
  for (const Case& c : {
           Case{"paused", "{}", nullptr, {}},
           Case{"not started", R"({"debug": {"activitySamplingEnabled": true}})", nullptr, "!"},
           Case{"starting", "{" + on + "}", nullptr, {}},
           Case{"needs permission", "{" + on + "}", R"({"screen": {"granted": false}})", "!"},
           Case{"needs restart", "{" + on + "}", R"({"screen": {"granted": true, "requiresRestart": true}})", "!"},
           Case{"blocked", "{" + on + "}", R"({"screen": {"granted": true}, "captureHealth": {"status": "blocked"}})",
                "!"},
           Case{"recording", "{" + on + "}",
                R"({"screen": {"granted": true}, "samplingScheduled": true, "captureCount": 3})", {}},
       }) {
    SCOPED_TRACE(c.what);
    store.change([&](NativeSettingsReading& r) {
      r.settings = parseJSON(c.settings);
      r.snapshot = c.permissions ? JSONValue::object({{"permissions", parseJSON(c.permissions)}})
                                 : JSONValue(JSONValue::Object{});
    });
    executor.runUntilIdle();
    EXPECT_EQ(model->warning(Pane::recordsPrivacy), c.badge);
  }
}

TEST_F(SettingsViewModelTest, paneSwitchesReportAndStopThePreviewButReselectionOnlyRestartsTheFocusPass) {
  model->setShown(true);
  EXPECT_EQ(store.screens(), std::vector<std::string>{"settings_brannock"});
  model->selectPane(Pane::speech);
  model->selectPane(Pane::general);
  executor.runUntilIdle();
  EXPECT_EQ(store.screens(), (std::vector<std::string>{"settings_brannock", "settings_speech", "settings_general"}));
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"voice.preview.stop", "voice.preview.stop"}));
  EXPECT_EQ(opened, 2);

  // The general pane again, while one of its rows is highlighted.
  navigation().select(Pane::general, "launchAtLogin");
  executor.runUntilIdle();
  ASSERT_EQ(navigation().highlightedRowID().get(), "launchAtLogin");
  const auto request = navigation().focusRequest().get();
  model->selectPane(Pane::general);
  EXPECT_EQ(navigation().highlightedRowID().get(), std::nullopt);
  EXPECT_EQ(navigation().focusRequest().get(), request + 1);
  executor.advance(2s);
  EXPECT_EQ(store.screens().size(), 3u);
  EXPECT_EQ(store.calls.size(), 2u);
  EXPECT_EQ(opened, 3);
}

TEST_F(SettingsViewModelTest, aSecondRequestKeepsItsFullHighlight) {
  navigation().select(Pane::speech, "ttsVolume");
  executor.runUntilIdle();
  EXPECT_EQ(scrolls, std::vector<std::string>{"ttsVolume"});
  EXPECT_EQ(navigation().highlightedRowID().get(), "ttsVolume");
  executor.advance(1s);
  navigation().select(Pane::speech, "ttsVolume");
  executor.runUntilIdle();
  EXPECT_EQ(scrolls.size(), 2u);
  executor.advance(1s);  // the first pass would have ended its highlight here
  EXPECT_EQ(navigation().highlightedRowID().get(), "ttsVolume");
  executor.advance(600ms);
  EXPECT_EQ(navigation().highlightedRowID().get(), std::nullopt);
}

TEST_F(SettingsViewModelTest, interfaceLanguageFollowsTheSettings) {
  store.change([](NativeSettingsReading& r) { r.settings = parseJSON(R"({"uiLanguage": "ja-JP"})"); });
  executor.runUntilIdle();
  languages.clear();
  model->setShown(true);
  EXPECT_EQ(languages, std::vector<std::string>{"ja-JP"});
  struct Step {
    const char* settings;
    const char* applied;
  };
  for (const Step& step : {Step{R"({"uiLanguage": "en-US"})", "en-US"}, Step{R"({})", "system"},
                           Step{R"({"uiLanguage": "zh-CN"})", "zh-CN"}, Step{R"({"uiLanguage": 1})", "system"}}) {
    SCOPED_TRACE(step.settings);
    languages.clear();
    store.change([&](NativeSettingsReading& r) { r.settings = parseJSON(step.settings); });
    executor.runUntilIdle();
    EXPECT_EQ(languages, std::vector<std::string>{step.applied});
  }
  // Other settings changing leave the language alone.
  languages.clear();
  store.change([](NativeSettingsReading& r) { r.settings = parseJSON(R"({"uiLanguage": 1, "scale": 0.3})"); });
  executor.runUntilIdle();
  EXPECT_TRUE(languages.empty());
}

TEST_F(SettingsViewModelTest, aNewDataSourceDropsTheViewStateAndKeepsThePane) {
  model->setShown(true);
  model->selectPane(Pane::speech);
  model->openSheet(NativeSettingsSheet::routes);
  model->setSheetDraftState(true, false);
  model->setAppInfo(JSONValue::object({{"version", JSONValue("1.0")}}));
  for (int i = 0; i < 3; ++i) model->developerTap();
  const auto generation = model->viewGeneration();
  store.events.clear();
  store.change([](NativeSettingsReading& r) { r.dataGeneration += 1; });
  executor.runUntilIdle();
  EXPECT_EQ(model->viewGeneration(), generation + 1);
  EXPECT_EQ(model->sheet(), std::nullopt);
  EXPECT_FALSE(model->sheetDirty());
  EXPECT_TRUE(model->appInfo().isNull());
  EXPECT_EQ(model->developerUnlock().taps, 0);
  EXPECT_EQ(model->selectedPane(), Pane::speech);
  // The new view appears and reports its pane.
  EXPECT_EQ(store.screens(), std::vector<std::string>{"settings_speech"});
}

TEST_F(SettingsViewModelTest, theFifthTapUnlocksAndTheLockForgets) {
  for (int i = 0; i < 4; ++i) model->developerTap();
  EXPECT_FALSE(model->developerUnlock().isUnlocked);
  EXPECT_EQ(defaults->boolean(NativeDeveloperUnlock::defaultsKey), std::nullopt);
  model->developerTap();
  EXPECT_TRUE(model->developerUnlock().isUnlocked);
  EXPECT_EQ(defaults->boolean(NativeDeveloperUnlock::defaultsKey), true);
  model->developerTap();
  EXPECT_EQ(model->developerUnlock().taps, 6);

  // A new view starts counting from 0 but reads the kept flag.
  make();
  EXPECT_TRUE(model->developerUnlock().isUnlocked);
  EXPECT_EQ(model->developerUnlock().taps, 0);
  model->developerLock();
  EXPECT_FALSE(model->developerUnlock().isUnlocked);
  EXPECT_EQ(defaults->value(NativeDeveloperUnlock::defaultsKey), std::nullopt);
  make();
  EXPECT_FALSE(model->developerUnlock().isUnlocked);
}

// --- Sheets ---

TEST_F(SettingsViewModelTest, closeEscapeAndDiscardFollowDirtyBusyAndOnboarding) {
  enum class Outcome { closed, asks, stays };
  struct Case {
    bool dirty, busy, onboarding;
    Outcome close, escape;
    bool discardEnabled;
  };
  for (const Case& c : {
           Case{false, false, false, Outcome::closed, Outcome::closed, true},
           Case{true, false, false, Outcome::asks, Outcome::stays, true},
           Case{false, true, false, Outcome::stays, Outcome::stays, false},
           Case{true, true, false, Outcome::stays, Outcome::stays, false},
           Case{false, false, true, Outcome::stays, Outcome::stays, true},
           Case{true, false, true, Outcome::stays, Outcome::stays, true},
       }) {
    SCOPED_TRACE(::testing::Message() << "dirty " << c.dirty << " busy " << c.busy << " onboarding " << c.onboarding);
    store.change([&](NativeSettingsReading& r) { r.onboardingBusy = c.onboarding; });
    executor.runUntilIdle();
    const auto outcome = [&](auto act) {
      model->openSheet(NativeSettingsSheet::routes);
      model->setSheetDraftState(c.dirty, c.busy);
      act();
      const Outcome result = !model->sheet()           ? Outcome::closed
                             : model->discardSheetOpen() ? Outcome::asks
                                                         : Outcome::stays;
      model->keepEditing();
      return result;
    };
    EXPECT_EQ(outcome([&] { model->closeSheet(); }), c.close);
    EXPECT_EQ(outcome([&] { model->escapeSheet(); }), c.escape);
    EXPECT_EQ(model->closeEnabled(), !c.busy && !c.onboarding);
    EXPECT_EQ(model->discardEnabled(), c.discardEnabled);
    // "Discard changes" closes unless the sheet is saving.
    model->openSheet(NativeSettingsSheet::routes);
    model->setSheetDraftState(c.dirty, c.busy);
    model->discardChanges();
    EXPECT_EQ(model->sheet().has_value(), c.busy);
    EXPECT_FALSE(model->discardSheetOpen());
    model->setSheetDraftState(false, false);
    model->closeSheet();
    if (c.onboarding) model->sheetClosedItself();
    ASSERT_EQ(model->sheet(), std::nullopt);
  }
}

TEST_F(SettingsViewModelTest, keepEditingLeavesTheEditsAndEveryDismissalResetsTheFlags) {
  model->openSheet(NativeSettingsSheet::routes);
  model->setSheetDraftState(true, false);
  model->closeSheet();
  ASSERT_TRUE(model->discardSheetOpen());
  model->keepEditing();
  EXPECT_EQ(model->sheet(), NativeSettingsSheet::routes);
  EXPECT_TRUE(model->sheetDirty());
  model->closeSheet();
  model->discardChanges();
  EXPECT_EQ(model->sheet(), std::nullopt);
  EXPECT_FALSE(model->sheetDirty());
  EXPECT_FALSE(model->sheetBusy());

  // The credentials sheet with a draft: closing itself clears the draft.
  model->openCredentials(JSONValue::object({{"source", JSONValue("custom")}}));
  EXPECT_EQ(model->sheet(), NativeSettingsSheet::credentials);
  ASSERT_TRUE(model->connectionDraft());
  model->setSheetDraftState(false, true);
  model->sheetClosedItself();
  EXPECT_EQ(model->connectionDraft(), std::nullopt);
  EXPECT_FALSE(model->sheetBusy());
  // No draft is put over another open sheet.
  model->openSheet(NativeSettingsSheet::logs);
  model->openCredentials(JSONValue::object({}));
  EXPECT_EQ(model->sheet(), NativeSettingsSheet::logs);
  EXPECT_EQ(model->connectionDraft(), std::nullopt);
  model->closeSheet();
  // Without a draft the credentials sheet still closes with Close.
  model->openSheet(NativeSettingsSheet::credentials);
  EXPECT_EQ(model->connectionDraft(), std::nullopt);
  EXPECT_TRUE(model->closeEnabled());
  model->closeSheet();
  EXPECT_EQ(model->sheet(), std::nullopt);
  // Flags reported with no sheet open are not kept for the next one.
  model->setSheetDraftState(true, true);
  model->openSheet(NativeSettingsSheet::lab);
  EXPECT_FALSE(model->sheetDirty());
  EXPECT_TRUE(model->closeEnabled());
}

TEST_F(SettingsViewModelTest, resolveSendsTheUserToTheRowThatFixesIt) {
  snapshot(R"({"persistentT1": {"aiNeedsAttention": true, "agentPendingCount": 2}})");
  model->resolveAttention(NativeSettingsRow::agentAttention);
  EXPECT_EQ(navigation().selectedPane().get(), Pane::general);
  EXPECT_EQ(navigation().destinationRowID(), "externalAgentActivity.enabled");
  EXPECT_EQ(opened, 1);
  model->resolveAttention(NativeSettingsRow::aiAttention);
  EXPECT_EQ(navigation().selectedPane().get(), Pane::aiAccount);
  EXPECT_EQ(navigation().pendingFocusRowID().get(), "aiProvider");
  EXPECT_EQ(opened, 2);
}

TEST_F(SettingsViewModelTest, thePreviewButtonTogglesAndAFailureIsShown) {
  model->preview();
  executor.advance(50ms);
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"voice.preview.status", "voice.preview"}));
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.voice.preview"});
  store.calls.clear();
  store.previewStatus = "playing";
  model->preview();
  executor.advance(50ms);
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"voice.preview.status", "voice.preview.stop"}));
}

}  // namespace

}  // namespace kw
