#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/NativeCalendarSettingsModel.h"
#include "app/settings/NativeCapturePrivacyModel.h"
#include "app/settings/NativeLegacyProfileReplacementModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "app/settings/SettingsRecordsPrivacyModel.h"
#include "platform/fake/FakeWindowSource.h"
#include "services/NativeUserDefaults.h"
#include "store/navigation/NativeSettingsNavigation.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/preferences/NativeClientPreferences.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;
using Records = SettingsRecordsPrivacyModel;
using platform::RunningApplication;

class RecordsPaneTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSettingsStore store;
  int onboardingRequests = 0;
  std::unique_ptr<NativeSettingsViewModel> window;

  void SetUp() override {
    NativeSettingsViewModel::Options options;
    options.developerDefaults = std::make_shared<MemoryUserDefaults>();
    options.onRequestOnboarding = [this] { ++onboardingRequests; };
    window = std::make_unique<NativeSettingsViewModel>(store, executor, std::move(options));
    executor.runUntilIdle();
  }
  void settings(const std::string& json) {
    store.change([&](NativeSettingsReading& r) { r.settings = parseJSON(json); });
    executor.runUntilIdle();
  }
  // Lets the store's patches and commands finish.
  void settle() { executor.advance(50ms); }
};

NativeSettingsReading reading(const std::string& settings, const std::string& snapshot = "{}") {
  NativeSettingsReading r;
  r.settings = parseJSON(settings);
  r.snapshot = parseJSON(snapshot);
  return r;
}

// --- The pane's derived values ---

TEST(RecordsPaneView, SettingsWithoutDebugShowEveryDefault) {
  const Records::View v = Records::view(reading("{}"), false);
  EXPECT_FALSE(v.recordingOn);
  EXPECT_TRUE(v.analysisOn);
  EXPECT_FALSE(v.organisingOn);
  EXPECT_EQ(v.artifactMode, "none");
  EXPECT_FALSE(v.retentionShown);
  EXPECT_EQ(v.retention, 3);
  EXPECT_TRUE(v.advancedShown);
  EXPECT_EQ(v.samplingInterval, 30);
  EXPECT_FALSE(v.samplingIntervalEnabled);
  EXPECT_FALSE(v.organizingIntervalEnabled);
  EXPECT_TRUE(v.onboardingRow);
  EXPECT_FALSE(v.screenRow) << "no permission report: nothing to ask for";
  EXPECT_EQ(v.statusKey, "自动记录已暂停");
  EXPECT_EQ(v.statusColour, "secondary");
}

TEST(RecordsPaneView, EachRecordingStateHasItsTextAndColour) {
  const std::string on = R"({"debug": {"activitySamplingEnabled": true}, "onboarding": {"completedAt": "x"}})";
  struct Case {
    std::string settings;
    std::string snapshot;
    std::string key;
    std::string colour;
  };
  const std::vector<Case> cases = {
      {"{}", "{}", "自动记录已暂停", "secondary"},
      {R"({"debug": {"activitySamplingEnabled": true}})", "{}", "自动记录尚未开始，请完成记录检查。", "warning"},
      {on, "{}", "正在启动自动记录…", "secondary"},
      {on, R"({"permissions": {"screen": {"granted": true, "requiresRestart": true}}})",
       "权限已更新，重启后才能开始记录。", "warning"},
      {on, R"({"permissions": {"screen": false}})", "自动记录已暂停，需要屏幕录制权限。", "warning"},
      {on, R"({"permissions": {"screen": {"granted": true}, "captureHealth": {"status": "blocked"}}})",
       "自动记录暂时受阻，请重试记录检查。", "warning"},
      {on, R"({"permissions": {"screen": {"granted": true}, "samplingScheduled": true, "captureCount": 2}})",
       "自动记录中", "teal"},
      {on, R"({"permissions": {"screen": {"granted": true}, "samplingScheduled": true, "captureCount": 0}})",
       "正在启动自动记录…", "secondary"},
  };
  for (const Case& c : cases) {
    const Records::View v = Records::view(reading(c.settings, c.snapshot), false);
    EXPECT_EQ(v.statusKey, c.key) << c.settings << " " << c.snapshot;
    EXPECT_EQ(v.statusColour, c.colour) << c.key;
  }
}

TEST(RecordsPaneView, TheScreenRowShowsOnlyForAReportThatSaysNotGranted) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"items": {"screen": {"granted": false, "status": "not-required"}}})", false},
      {R"({"screen": true})", false},
      {R"({"items": {"screen": {"granted": false}}})", true},
      {R"({"items": {"screen": null}, "screen": false})", true},
      {R"({"items": {"screen": {"granted": true}}, "screen": false})", false},
      {R"({"screen": {"status": "denied"}})", true},
      {R"({"items": {}})", false},
      {"null", false},
  };
  for (const auto& [permissions, shown] : cases) {
    EXPECT_EQ(Records::screenRowShown(parseJSON(permissions)), shown) << permissions;
    EXPECT_EQ(Records::view(reading("{}", R"({"permissions": )" + permissions + "}"), false).screenRow, shown)
        << permissions;
  }
}

TEST(RecordsPaneView, VisibilityAndEnablingFollowTheirOwnFacts) {
  // Recording on, AI organising off: the interval picker on, the menu off.
  Records::View v = Records::view(
      reading(R"({"debug": {"activitySamplingEnabled": true, "activitySemanticAnalysisEnabled": false}})"), false);
  EXPECT_TRUE(v.samplingIntervalEnabled);
  EXPECT_FALSE(v.organizingIntervalEnabled);
  EXPECT_FALSE(v.analysisOn);

  // Wrong types read as defaults; a mode other than "none" shows the
  // retention picker, even an unknown one.
  v = Records::view(reading(R"({"debug": {"activitySamplingEnabled": 1, "activitySamplingArtifactMode": "odd",
      "activitySamplingArtifactRetentionDays": "7"}, "musicListeningEnabled": "yes",
      "onboarding": {"completedAt": ""}})"),
                    false);
  EXPECT_FALSE(v.recordingOn);
  EXPECT_TRUE(v.retentionShown);
  EXPECT_EQ(v.retention, 3);
  EXPECT_FALSE(v.musicOn);
  EXPECT_FALSE(v.onboardingRow) << "an empty string is a completed onboarding";

  // A hosted build hides the model row and the advanced section until the
  // developer tools are unlocked.
  NativeSettingsReading hosted = reading(R"({"aiProvider": "openai", "aiModel": "gpt-4o"})");
  hosted.hasOfficial = true;
  EXPECT_FALSE(Records::view(hosted, false).analysisModelRow);
  EXPECT_FALSE(Records::view(hosted, false).advancedShown);
  EXPECT_TRUE(Records::view(hosted, true).advancedShown);
  hosted.hasOfficial = false;
  EXPECT_TRUE(Records::view(hosted, false).analysisModelRow);
  EXPECT_EQ(Records::view(hosted, false).analysisModelSummary, "OpenAI · gpt-4o");

  // Music: stored value shown, switchable only with the capability.
  NativeSettingsReading music = reading(R"({"musicListeningEnabled": true})");
  EXPECT_TRUE(Records::view(music, false).musicOn);
  EXPECT_FALSE(Records::view(music, false).musicEnabled);
  music.musicListeningAvailable = true;
  EXPECT_TRUE(Records::view(music, false).musicEnabled);

  // Sharing, memory and calendar each follow their own fact.
  NativeSettingsReading facts = reading("{}");
  EXPECT_FALSE(Records::view(facts, false).sharingAllowed);
  EXPECT_FALSE(Records::view(facts, false).memoryShown);
  EXPECT_FALSE(Records::view(facts, false).calendarShown);
  facts.modelSharingEnabled = true;
  facts.canManageMemory = true;
  facts.calendar = NativeCalendarReading{};
  EXPECT_TRUE(Records::view(facts, false).sharingAllowed);
  EXPECT_TRUE(Records::view(facts, false).memoryShown);
  EXPECT_TRUE(Records::view(facts, false).calendarShown);
}

// --- The pane's writes ---

TEST_F(RecordsPaneTest, RecordingOnWaitsForOnboardingAndMarksTheNoticeFirst) {
  Records records(*window);
  for (const char* incomplete : {"{}", R"({"onboarding": {"completedAt": null}})", R"({"onboarding": {"completedAt": 5}})"}) {
    settings(incomplete);
    records.setRecording(true);
    settle();
  }
  EXPECT_EQ(onboardingRequests, 3);
  EXPECT_TRUE(store.actions.empty()) << "nothing is written before onboarding";

  records.setRecording(false);
  settle();
  ASSERT_EQ(store.patches.size(), 1u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"debug": {"activitySamplingEnabled": false}})"));

  settings(R"({"onboarding": {"completedAt": ""}})");
  store.actions.clear();
  records.setRecording(true);
  settle();
  EXPECT_EQ(store.actions, (std::vector<std::string>{"notice", "patch"}));
  EXPECT_EQ(JSONValue(store.patches.back()), parseJSON(R"({"debug": {"activitySamplingEnabled": true}})"));
  EXPECT_TRUE(records.view().recordingOn);
  EXPECT_EQ(onboardingRequests, 3);
}

TEST_F(RecordsPaneTest, ScreenshotChoicesSendOnlyTheirMemberAndRefresh) {
  Records records(*window);
  records.setArtifactMode("none");
  records.setRetention(7);
  settle();
  ASSERT_EQ(store.calls.size(), 2u);
  EXPECT_EQ(store.calls[0].name, "activity.sampling.update");
  EXPECT_EQ(store.calls[0].params, parseJSON(R"({"artifactMode": "none"})"));
  EXPECT_EQ(store.calls[1].params, parseJSON(R"({"artifactRetentionDays": 7})"));
  EXPECT_TRUE(store.patches.empty());

  store.failing["activity.sampling.update"] = "invalid_sampling_preferences";
  records.setRetention(30);
  settle();
  EXPECT_EQ(store.errorStages.back(), "perform.activity.sampling.update");
}

TEST_F(RecordsPaneTest, ChangeOpensTheRoutesOfTheAccountPane) {
  int opened = 0;
  store.navigation.onOpenSettings = [&] { ++opened; };
  Records records(*window);
  records.changeAnalysisModel();
  EXPECT_EQ(store.navigation.settings().selectedPane().get(), NativeSettingsPane::aiAccount);
  EXPECT_EQ(store.navigation.settings().destinationRowID(), std::optional<std::string>("routes"));
  EXPECT_EQ(opened, 1);

  records.manageSharing();
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::sharing);
}

TEST_F(RecordsPaneTest, PlainControlsPatchTheirOwnEntry) {
  Records records(*window);
  records.setAnalysis(false);
  records.setMusic(true);
  records.setSamplingInterval(60);
  settle();
  ASSERT_EQ(store.patches.size(), 3u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"debug": {"activitySemanticAnalysisEnabled": false}})"));
  EXPECT_EQ(JSONValue(store.patches[1]), parseJSON(R"({"musicListeningEnabled": true})"));
  EXPECT_EQ(JSONValue(store.patches[2]), parseJSON(R"({"debug": {"activitySamplingIntervalSeconds": 60}})"));
}

// --- Excluded applications ---

RunningApplication app(std::int32_t pid, std::string id, std::optional<std::string> name) {
  return RunningApplication{pid, std::move(id), std::move(name), ""};
}

TEST(ExcludedApplications, RunningKeepsTheFirstOfEachIdSortedByName) {
  const std::vector<RunningApplication> windows = {
      app(10, "org.gnome.Nautilus", "Files"), app(11, "firefox", "Firefox"), app(12, "ORG.GNOME.NAUTILUS", "Files 2"),
      app(99, "kelwick", "Kelwick"),          app(13, "", "No id"),          app(14, "xterm", std::nullopt),
      app(15, "Alacritty", "Firefox")};
  const auto running = NativeCapturePrivacyModel::running(windows, 99);
  std::vector<std::int32_t> pids;
  for (const auto& a : running) pids.push_back(a.pid);
  // The nameless first; equal names keep the window order.
  EXPECT_EQ(pids, (std::vector<std::int32_t>{14, 10, 11, 15}));
}

TEST(ExcludedApplications, RowsOffersAndEditsFollowTheStoredList) {
  const JSONValue settings = parseJSON(R"({"captureExcludedApplications": [
      {"bundleID": "Org.Gnome.Nautilus", "name": "Files"}, {"bundleID": 7, "name": "broken"},
      {"bundleID": "firefox", "name": 3}, {"bundleID": "org.gnome.nautilus", "name": "Lower"}]})");
  EXPECT_EQ(NativeCapturePrivacyModel::selectedIDs(settings),
            (std::vector<std::string>{"Org.Gnome.Nautilus", "firefox", "org.gnome.nautilus"}));
  EXPECT_EQ(NativeCapturePrivacyModel::rows(settings),
            (std::vector<NativeCapturePrivacyModel::Row>{
                {"Org.Gnome.Nautilus", "Files"}, {"firefox", "firefox"}, {"org.gnome.nautilus", "Lower"}}));

  // The offer test ignores case.
  EXPECT_FALSE(NativeCapturePrivacyModel::offered(app(1, "ORG.gnome.NAUTILUS", "Files"), settings));
  EXPECT_TRUE(NativeCapturePrivacyModel::offered(app(1, "xterm", std::nullopt), settings));

  // Removal matches letter for letter and carries the rest over unchanged.
  EXPECT_EQ(JSONValue(NativeCapturePrivacyModel::removed(settings, "org.gnome.nautilus")),
            parseJSON(R"([{"bundleID": "Org.Gnome.Nautilus", "name": "Files"}, {"bundleID": 7, "name": "broken"},
                {"bundleID": "firefox", "name": 3}])"));
  // A nameless application is stored under its id.
  EXPECT_EQ(JSONValue(NativeCapturePrivacyModel::added(parseJSON("{}"), app(1, "xterm", std::nullopt))),
            parseJSON(R"([{"bundleID": "xterm", "name": "xterm"}])"));
}

TEST_F(RecordsPaneTest, AddingAndRemovingWriteTheWholeListAndTheHundredAndFirstIsRefused) {
  platform::FakeWindowSource windows;
  windows.applications = {app(20, "xterm", "XTerm"), app(21, "firefox", "Firefox")};
  NativeCapturePrivacyModel privacy(*window, &windows, 1);
  EXPECT_TRUE(privacy.offers().empty()) << "nothing is offered before the menu first shows";
  privacy.refreshRunning();
  ASSERT_EQ(privacy.offers().size(), 2u);

  privacy.add("xterm");
  settle();
  EXPECT_EQ(JSONValue(store.patches.back()),
            parseJSON(R"({"captureExcludedApplications": [{"bundleID": "xterm", "name": "XTerm"}]})"));
  ASSERT_EQ(privacy.offers().size(), 1u) << "an added application is offered no more";
  EXPECT_EQ(privacy.offers()[0].id, "firefox");
  privacy.remove("xterm");
  settle();
  EXPECT_EQ(JSONValue(store.patches.back()), parseJSON(R"({"captureExcludedApplications": []})"));

  // The store's own preferences rule refuses a 101st entry.
  store.validate = [](const JSONValue::Object& patch) {
    NativeClientPreferences::validate(patch);
  };
  JSONValue::Array hundred;
  for (int i = 0; i < 100; ++i) {
    hundred.push_back(JSONValue::object({{"bundleID", JSONValue("app." + std::to_string(i))}, {"name", JSONValue("A")}}));
  }
  store.change([&](NativeSettingsReading& r) {
    r.settings = JSONValue::object({{"captureExcludedApplications", JSONValue(hundred)}});
  });
  settle();
  privacy.add("firefox");
  settle();
  EXPECT_EQ(store.errorStages.back(), "patch_settings");
  EXPECT_EQ(store.reading.error, std::optional<std::string>("invalid_local_preferences"));
  EXPECT_EQ(NativeCapturePrivacyModel::rows(store.reading.settings).size(), 100u);
}

// --- Legacy profile replacement ---

TEST(LegacyProfileReplacement, ShownAndDisabledByTheStoreFacts) {
  struct Case {
    bool connected;
    DistributionLegacyImport edition;
    bool found;
    bool shown;
  };
  using L = DistributionLegacyImport;
  for (const Case& c : std::vector<Case>{{false, L::userSelected, true, false},
                                         {true, L::probe, false, false},
                                         {true, L::probe, true, true},
                                         {true, L::userSelected, false, true},
                                         {true, L::none, false, false}}) {
    NativeSettingsReading r;
    r.connected = c.connected;
    r.legacyImport = c.edition;
    r.hasLegacyProfile = c.found;
    EXPECT_EQ(NativeLegacyProfileReplacementModel::shown(r), c.shown)
        << c.connected << " " << static_cast<int>(c.edition) << " " << c.found;
  }
  NativeSettingsReading r;
  r.legacyProfileKeys = true;
  EXPECT_FALSE(NativeLegacyProfileReplacementModel::disabled(r));
  for (bool NativeSettingsReading::*flag : {&NativeSettingsReading::connectionBusy, &NativeSettingsReading::isBusy}) {
    NativeSettingsReading busy = r;
    busy.*flag = true;
    EXPECT_TRUE(NativeLegacyProfileReplacementModel::disabled(busy));
  }
  r.legacyProfileKeys = false;
  EXPECT_TRUE(NativeLegacyProfileReplacementModel::disabled(r));
}

TEST_F(RecordsPaneTest, ACancelledChoiceAsksNothingAndAConfirmedReplaceImportsOnce) {
  NativeLegacyProfileReplacementModel legacy(store, executor);
  legacy.choose();
  settle();
  EXPECT_FALSE(legacy.confirming());
  EXPECT_FALSE(legacy.source());

  store.chosenFolder = "/home/u/old";
  legacy.choose();
  settle();
  EXPECT_TRUE(legacy.confirming());
  legacy.cancel();
  EXPECT_FALSE(legacy.confirming());
  EXPECT_EQ(legacy.source(), std::optional<std::filesystem::path>("/home/u/old")) << "the folder is kept";

  legacy.choose();
  settle();
  legacy.replace();
  settle();
  EXPECT_FALSE(legacy.confirming());
  EXPECT_EQ(store.actions, (std::vector<std::string>{"choose", "choose", "choose", "import /home/u/old true"}));
}

// --- Calendar ---

TEST(CalendarSettings, ColoursReadSixHexDigitsAfterAnyFirstCharacter) {
  const NativeRGB dodger{30 / 255.0, 144 / 255.0, 1.0};
  const std::vector<std::pair<std::optional<std::string>, std::optional<NativeRGB>>> cases = {
      {"#1e90ff", dodger},       {"#1E90FF", dodger},      {"x1E90FF", dodger},
      {"#-00001", NativeRGB{1, 1, 1}}, {"#+00001", NativeRGB{0, 0, 1 / 255.0}},
      {"#GGGGGG", std::nullopt}, {"#1E90F", std::nullopt}, {std::nullopt, std::nullopt},
      {"#1E90FFF", std::nullopt}, {"#+-0001", std::nullopt}, {"é1E90FF", dodger},
  };
  for (const auto& [text, colour] : cases) EXPECT_EQ(nativeCalendarColour(text), colour) << text.value_or("absent");
}

TEST(CalendarSettings, TheListShowsOnlyWhileOnWithCalendars) {
  using S = NativeCalendarSettings::State;
  NativeCalendarReading calendar;
  calendar.calendars = {{"work", "Work", "#1E90FF"}};
  EXPECT_EQ(NativeCalendarSettings::state(calendar), S::off) << "off hides even a stale list";
  calendar.enabled = true;
  EXPECT_EQ(NativeCalendarSettings::state(calendar), S::onWithCalendars);
  calendar.calendars.clear();
  EXPECT_EQ(NativeCalendarSettings::state(calendar), S::onWithoutCalendars);
}

}  // namespace

}  // namespace kw
