#include "tools/uigallery/SettingsScenes.h"

#include <chrono>

#include "app/settings/NativeSettingsViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Store = testing::FakeSettingsStore;

// The demo's status: the AI service unreachable and two coding-agent
// workspaces waiting, so that the badges and the needs-attention rows show.
void attention(Store& store) {
  store.reading.snapshot =
      parseJSON(R"({"persistentT1": {"count": 2, "aiNeedsAttention": true, "agentPendingCount": 2}})");
}

std::function<JSONValue(const JSONValue::Object&)> answering(const char* json) {
  return [value = parseJSON(json)](const JSONValue::Object&) { return value; };
}

// The general pane's commands as a self-hosted desktop answers them: the
// login item off, every permission granted, capture working.
void general(Store& store) {
  store.answers["window.launchAtLogin.status"] =
      answering(R"({"supported": true, "enabled": false, "status": "not-registered", "requiresApproval": false})");
  store.answers["permissions.get"] = answering(R"({"items": {"screen": {"granted": true, "status": "granted"},
      "microphone": {"granted": true, "status": "granted"},
      "accessibility": {"granted": true, "status": "granted"}}})");
  store.answers["device.capture.health"] = answering(
      R"({"status": "ready", "failureKind": null, "lastSuccessAt": 1714557600, "scheduled": true, "probeOk": true})");
  store.reading.settings = parseJSON(R"({"openWorkspaceOnLaunch": true})");
}

void permissions(Store& store, const char* report) {
  general(store);
  store.answers["permissions.get"] = answering(report);
}

void openGeneral(Store& store, const char* row) {
  store.navigation.settings().select(NativeSettingsPane::general, std::string(row));
}

// The about pane of a build that says its version and build number.
void about(Store& store) {
  store.answers["app.info"] = answering(R"({"version": "1.2.0", "buildNumber": "45", "name": "Kelwick Native"})");
}

void edition(Store& store, DistributionUpdater updater, bool official, bool sandboxed) {
  about(store);
  store.reading.updater = updater;
  store.reading.hasOfficial = official;
  store.reading.sandboxed = sandboxed;
}

void openAbout(Store&, NativeSettingsViewModel& model, ManualExecutor&) { model.selectPane(NativeSettingsPane::about); }

}  // namespace

const std::vector<SettingsGalleryScene>& settingsGalleryScenes() {
  static const std::vector<SettingsGalleryScene> scenes = {
      // Every default of the character pane, with the badges in the sidebar.
      {"brannock", 780, 600, attention, nullptr},
      // Stored values, one of them of the wrong type (shown as its default).
      {"brannock-stored", 780, 600,
       [](Store& store) {
         store.reading.settings =
             parseJSON(R"({"scale": 0.999, "alwaysOnTop": false, "followMouse": 1, "motionSystemEnabled": false})");
       },
       nullptr},
      // The speech pane with both permission rows: the report says neither
      // is granted.
      {"speech", 780, 600,
       [](Store& store) {
         store.reading.snapshot = parseJSON(R"({"permissions": {"items": {
             "microphone": {"granted": false, "status": "denied"},
             "accessibility": {"granted": false, "status": "denied"}}}})");
       },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) { model.selectPane(NativeSettingsPane::speech); }},
      // Scrolled down to the voice input section, the preview playing.
      {"speech-voice-input", 780, 600,
       [](Store& store) {
         store.reading.voicePreviewStatus = "playing";
         store.reading.settings = parseJSON(
             R"({"ttsVolume": 0.35, "voiceHotkeyEnabled": true, "voiceHotkey": "left-cmd", "brannockVisible": false,
                 "proactive": {"interrupt": "ask", "silenceAfterUserMinutes": 7.9}})");
         store.reading.snapshot =
             parseJSON(R"({"permissions": {"items": {"microphone": {"granted": false, "status": "not-determined"}}}})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) {
         store.navigation.settings().select(NativeSettingsPane::speech, "voiceHotkey");
       }},
      {"needs-attention", 780, 600, attention,
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.selectPane(NativeSettingsPane::needsAttention);
       }},
      {"needs-attention-clear", 780, 600, nullptr,
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.selectPane(NativeSettingsPane::needsAttention);
       }},
      // A deep link's row, highlighted and brought to the centre.
      {"highlighted-row", 780, 480, attention,
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) {
         store.navigation.settings().select(NativeSettingsPane::speech, "proactive.silenceAfterUserMinutes");
       }},
      // A sheet with unsaved edits, asking before they are lost.
      {"sheet-discard", 780, 600, nullptr,
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.openSheet(NativeSettingsSheet::routes);
         model.setSheetDraftState(true, false);
         model.closeSheet();
       }},
      // The window at its smallest, the sheet shrunk to it.
      {"sheet-small-window", 680, 480, nullptr,
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.openSheet(NativeSettingsSheet::capabilities);
       }},
      // The general pane, top: language, startup, the permissions.
      {"general", 780, 600, general,
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) { model.selectPane(NativeSettingsPane::general); }},
      // Its bottom: the advanced section of a self-hosted build and the
      // move-in row.
      {"general-bottom", 780, 600, general,
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "onboarding"); }},
      // The launch switch turned on while the system holds the item for
      // approval: off, with the footer.
      {"general-approval", 780, 600,
       [](Store& store) {
         general(store);
         store.answers["window.launchAtLogin.status"] = answering(
             R"({"supported": true, "enabled": false, "status": "requires-approval", "requiresApproval": true})");
       },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) { model.selectPane(NativeSettingsPane::general); }},
      // Permissions: all granted, none granted, and a mixed report that asks
      // for a restart.
      {"permissions-granted", 780, 600, general,
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "microphone"); }},
      {"permissions-missing", 780, 600,
       [](Store& store) {
         permissions(store, R"({"items": {"screen": {"granted": false, "status": "denied"},
             "microphone": {"granted": false, "status": "not-determined"},
             "accessibility": {"granted": false, "status": "denied"}}})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "microphone"); }},
      {"permissions-restart", 780, 600,
       [](Store& store) {
         permissions(store, R"({"items": {"screen": {"granted": true, "status": "granted", "requiresRestart": true},
             "microphone": {"granted": false, "status": "denied"},
             "accessibility": {"granted": false, "status": "not-required"}}})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "microphone"); }},
      // The two export footers, after a press of "Export…".
      {"export-preparing", 780, 600,
       [](Store& store) {
         general(store);
         store.answers["data.chooseExport"] = answering(R"({"path": "/home/ada/Backups"})");
         store.answers["data.export"] = answering(R"({"status": "preparing", "exportId": "exp_01"})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "data.folder"); },
       {"native-settings-data-export"}},
      {"export-ready", 780, 600,
       [](Store& store) {
         general(store);
         store.answers["data.chooseExport"] = answering(R"({"path": "/home/ada/Backups"})");
         store.answers["data.export"] = answering(
             R"({"status": "ready", "path": "/home/ada/Backups/kelwick-profile-2024-05-01.kwpkg",
                 "files": ["kelwick-profile-2024-05-01.kwpkg"]})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "data.folder"); },
       {"native-settings-data-export"}},
      // Capture health: working, and blocked after a recognition timeout.
      {"capture-ready", 780, 600, general,
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "device.capture.health"); }},
      {"capture-blocked", 780, 600,
       [](Store& store) {
         general(store);
         store.answers["device.capture.health"] = answering(
             R"({"status": "blocked", "failureKind": "system_ocr_timeout", "lastSuccessAt": 1714557600,
                 "scheduled": true, "probeOk": true, "pendingCount": 0, "error": "system_ocr_timeout"})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "device.capture.health"); }},
      // The about pane locked (a self-hosted build: the version alone) and
      // unlocked.
      {"about", 780, 600, about, openAbout},
      {"about-unlocked", 780, 600, about,
       [](Store& store, NativeSettingsViewModel& model, ManualExecutor& executor) {
         openAbout(store, model, executor);
         for (int i = 0; i < 5; ++i) model.developerTap();
       }},
      // The update section's other forms: Steam, the App Store, and an
      // edition that updates itself with an update found and an error.
      {"update-steam", 780, 600,
       [](Store& store) { edition(store, DistributionUpdater::steam, true, false); }, openAbout},
      {"update-store", 780, 600,
       [](Store& store) { edition(store, DistributionUpdater::store, true, true); }, openAbout},
      {"update-available", 780, 600,
       [](Store& store) {
         edition(store, DistributionUpdater::selfupdate, true, false);
         store.reading.snapshot = parseJSON(
             R"({"updater": {"status": "available", "version": "1.3.0", "error": "The update feed could not be read."}})");
       },
       openAbout},
  };
  return scenes;
}

}  // namespace kw
