#include "tools/uigallery/SettingsScenes.h"

#include "app/settings/NativeSettingsViewModel.h"
#include "store/navigation/NativeSettingsNavigation.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

using Store = testing::FakeSettingsStore;

// A self-hosted build whose onboarding is not finished, recording on with
// the screen not granted by the report, screenshots kept for a while,
// memory clearing offered and a connection for organising.
void populated(Store& store) {
  store.reading.settings = parseJSON(R"({"debug": {"activitySamplingEnabled": true,
      "activitySemanticAnalysisEnabled": true, "activitySamplingArtifactMode": "ephemeral",
      "activitySamplingArtifactRetentionDays": 7, "activitySamplingIntervalSeconds": 60},
      "musicListeningEnabled": true, "aiProvider": "deepseek", "aiModel": "deepseek-chat"})");
  store.reading.snapshot = parseJSON(R"({"permissions": {"items": {"screen": {"granted": false, "status": "denied"}}}})");
  store.reading.canManageMemory = true;
  store.reading.connected = true;
  store.reading.musicListeningAvailable = true;
  store.reading.modelSharingEnabled = true;
}

// A hosted build, onboarding complete and recording: no model row and no
// advanced section while the developer tools are locked.
void hosted(Store& store) {
  store.reading.hasOfficial = true;
  store.reading.connected = true;
  store.reading.settings = parseJSON(R"({"onboarding": {"completedAt": "2023-11-10T09:00:00Z"},
      "debug": {"activitySamplingEnabled": true}})");
  store.reading.snapshot = parseJSON(R"({"permissions": {"items": {"screen": {"granted": true}},
      "samplingScheduled": true, "captureCount": 12}})");
}

void excluded(Store& store) {
  store.reading.canManageMemory = true;
  store.reading.settings = parseJSON(R"({"onboarding": {"completedAt": "2023-11-10T09:00:00Z"},
      "captureExcludedApplications": [
        {"bundleID": "org.keepassxc.KeePassXC", "name": "KeePassXC"},
        {"bundleID": "signal", "name": "Signal"},
        {"bundleID": "com.example.Retired", "name": "Old Ledger"}]})");
}

void legacy(Store& store) {
  store.reading.settings = parseJSON(R"({"onboarding": {"completedAt": "2023-11-10T09:00:00Z"}})");
  store.reading.connected = true;
  store.reading.legacyImport = DistributionLegacyImport::userSelected;
  store.reading.legacyProfileKeys = true;
  store.reading.profileImportNotice = "Imported; 3 records were skipped.";
  store.chosenFolder = "/home/anna/Library/Application Support/pet-brannock";
}

void calendar(Store& store, bool enabled, bool withCalendars) {
  store.reading.settings = parseJSON(R"({"onboarding": {"completedAt": "2023-11-10T09:00:00Z"}})");
  NativeCalendarReading reading;
  reading.enabled = enabled;
  if (withCalendars) {
    reading.calendars = {{"work", "Work", "#1E90FF"}, {"home", "Home", "#34C759"},
                         {"holidays", "日历", std::nullopt}, {"odd", "Birthdays", "#-00001"}};
    reading.included = {"work", "holidays"};
  }
  if (!enabled) reading.notice = "日历权限没有打开，Brannock 先不看。";
  store.reading.calendar = reading;
}

void openRecords(Store&, NativeSettingsViewModel& model, ManualExecutor&) {
  model.selectPane(NativeSettingsPane::recordsPrivacy);
}

void openCalendar(Store& store, NativeSettingsViewModel&, ManualExecutor&) {
  store.navigation.settings().select(NativeSettingsPane::recordsPrivacy, std::string("calendar"));
}

void openExcluded(Store& store, NativeSettingsViewModel&, ManualExecutor&) {
  store.navigation.settings().select(NativeSettingsPane::recordsPrivacy, std::string("remembered"));
}

}  // namespace

std::vector<SettingsGalleryScene> recordsPaneGalleryScenes() {
  const std::vector<platform::RunningApplication> running = {
      {4100, "firefox", "Firefox", "firefox"},
      {4200, "org.gnome.Nautilus", "Files", "org.gnome.Nautilus"},
      {4300, "signal", "Signal", ""},
      {4400, "xterm", std::nullopt, ""}};
  std::vector<SettingsGalleryScene> scenes = {
      // Every row at once, in a window tall enough for the whole pane.
      {"records/full", 780, 1700, populated, openRecords},
      {"records/hosted", 780, 1300, hosted, openRecords},
      {"records/excluded", 780, 1100, excluded, openExcluded},
      {"records/legacy", 780, 600, legacy, openRecords},
      {"records/calendar-off", 780, 760, [](Store& store) { calendar(store, false, false); }, openCalendar},
      {"records/calendar-empty", 780, 760, [](Store& store) { calendar(store, true, false); }, openCalendar},
      {"records/calendar-list", 780, 760, [](Store& store) { calendar(store, true, true); }, openCalendar},
  };
  scenes[2].presses = {"native-capture-add"};
  scenes[2].applications = running;
  scenes[3].presses = {"native-settings-replace-legacy-profile"};
  return scenes;
}

}  // namespace kw
