#include "tools/uigallery/SettingsScenes.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>
#include <chrono>

#include "app/settings/NativeCompanionDevicesModel.h"
#include "app/settings/NativeMemorySettingsModel.h"
#include "app/settings/NativeModelRoutingModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "ui/settings/SettingsRoutingObjects.h"
#include "tools/uigallery/GuideScenes.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Store = testing::FakeSettingsStore;
using Drive = std::function<void(Store&, NativeSettingsViewModel&, ManualExecutor&)>;

// The demo's status: the AI service unreachable and two coding-agent
// workspaces waiting, so that the badges and the needs-attention rows show.
void attention(Store& store) {
  store.reading.snapshot =
      parseJSON(R"({"persistentT1": {"count": 2, "aiNeedsAttention": true, "agentPendingCount": 2}})");
}

// The demo's model configuration: a default connection and two routed
// tasks, one on and one off with its values kept.
void routes(Store& store) {
  store.reading.settings = parseJSON(R"({"aiProvider": "openai", "aiModel": "gpt-4o-mini",
      "aiBaseURL": "https://api.openai.com/v1", "modelConfigurationEditable": true,
      "modelConfigurationPending": false, "modelRouting": {
        "chat": {"enabled": true, "provider": "deepseek", "model": "deepseek-chat",
                 "baseURL": "https://api.deepseek.com/v1"},
        "activityRecap": {"enabled": false, "provider": "ollama", "model": "llama3.1",
                          "baseURL": "http://127.0.0.1:11434"}}})");
}

// Lets the window's QML catch up with the models.
void turn(ManualExecutor& executor) {
  for (int i = 0; i < 4; ++i) {
    executor.runUntilIdle();
    QCoreApplication::processEvents();
  }
}

// A section object the window's QML made (the routes sheet's, the memory
// section's).
template <class T>
T* shown(QObject* in) {
  if (auto* found = qobject_cast<T*>(in)) return found;
  for (QObject* child : in->children()) {
    if (T* found = shown<T>(child)) return found;
  }
  if (auto* item = qobject_cast<QQuickItem*>(in)) {
    for (QQuickItem* child : item->childItems()) {
      if (T* found = shown<T>(child)) return found;
    }
  }
  return nullptr;
}
template <class T>
T* shown() {
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* view = qobject_cast<QQuickWidget*>(widget);
    if (view == nullptr || view->rootObject() == nullptr) continue;
    if (T* found = shown<T>(view->rootObject())) return found;
    if (T* found = shown<T>(view->quickWindow()->contentItem())) return found;
  }
  return nullptr;
}

QQuickItem* named(QQuickItem* in, const QString& name) {
  if (in->objectName() == name) return in;
  for (QQuickItem* child : in->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

// The routes sheet with the session summary's row open, switched on and a
// model typed, scrolled to its Save button; `then` goes on with that row.
Drive editedRoute(std::function<void(NativeModelRouteEditorModel&, ManualExecutor&)> then = {}) {
  return [then](Store&, NativeSettingsViewModel& model, ManualExecutor& executor) {
    model.openSheet(NativeSettingsSheet::routes);
    turn(executor);
    NativeModelRouting* routing = shown<NativeModelRouting>();
    if (routing == nullptr || routing->model() == nullptr) return;
    NativeModelRouteEditorModel& row = *routing->model()->editor("sessionSummary");
    row.setExpanded(true);
    row.setEnabled(true);
    row.setModel("gpt-4.1");
    if (then) then(row, executor);
    turn(executor);
    routing->refresh();
    centreInSheet("native-model-routing", "native-model-route-sessionSummary-base-url");
  };
}

// The records pane where memory can be cleared; `then` works its section.
Drive memory(std::function<void(NativeMemorySettingsModel&, ManualExecutor&)> then = {}) {
  return [then](Store&, NativeSettingsViewModel& model, ManualExecutor& executor) {
    model.selectPane(NativeSettingsPane::recordsPrivacy);
    turn(executor);
    NativeMemorySection* section = shown<NativeMemorySection>();
    if (section == nullptr || section->model() == nullptr) return;
    if (then) then(*section->model(), executor);
    turn(executor);
    section->refresh();
  };
}

void memoryStore(Store& store, const char* settings) {
  store.reading.canManageMemory = true;
  store.reading.settings = parseJSON(settings);
}

// The demo account at the gallery's wall time (14 Nov 2023): this computer
// (listed last by the backend), a phone, two laptops of the same name
// paired on different days, a revoked tablet and an expired device.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'700'000'000'000;

void demoDevices(Store& store) {
  using P = PairedDevice::Platform;
  store.reading.connected = true;
  store.reading.bindingDeviceID = "mac-0000001";
  store.reading.brannockPresence = parseJSON(R"({"deviceId": "mac-0000001", "surfaceRole": "desktop"})");
  store.deviceControl->delay = 100ms;
  store.deviceControl->list = {
      {"phone-7f3a92c1", P::ios, "Anna's iPhone", kNow - 40 * kDay, kNow + 300 * kDay, false},
      {"laptop-1b2c3d4e", P::windows, "Work laptop", kNow - 90 * kDay, kNow + 250 * kDay, false},
      {"laptop-9e8d7c6b", P::macos, "Work laptop", kNow - 12 * kDay, kNow + 350 * kDay, false},
      {"tablet-5a6b7c8d", P::android, "Kitchen tablet", kNow - 200 * kDay, kNow + 100 * kDay, true},
      {"mac-old-31415926", P::macos, "Old MacBook", kNow - 500 * kDay, kNow - 20 * kDay, false},
      {"mac-0000001", P::macos, "This computer", kNow - 100 * kDay, kNow + 265 * kDay, false},
  };
  store.deviceControl->nextChallenge = {"k3F9xQ2mVb7LwP0aZ8tR4s", "40318275", kNow + 10 * 60'000};
  store.deviceControl->credentials.endpoint = "https://companion.example.com/api/";
}

void wait(ManualExecutor& executor, std::chrono::milliseconds time) {
  // In steps, so that each pause of the pairing loop is reached.
  for (auto left = time; left > 0ms; left -= 100ms) executor.advance(100ms);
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

// Once the sheet is laid out, scrolls it so that the named item is in its
// middle.
void centreInSheet(const std::string& sheetName, const std::string& itemName) {
  const QString sheetKey = QString::fromStdString(sheetName);
  const QString name = QString::fromStdString(itemName);
  QTimer::singleShot(150, [sheetKey, name] {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* view = qobject_cast<QQuickWidget*>(widget);
      if (view == nullptr || view->rootObject() == nullptr) continue;
      QQuickItem* sheet = named(view->rootObject(), sheetKey);
      QQuickItem* form = sheet ? named(sheet, QStringLiteral("native-settings-form")) : nullptr;
      QQuickItem* target = sheet ? named(sheet, name) : nullptr;
      if (form && target) {
        QMetaObject::invokeMethod(form, "centre", Q_ARG(QVariant, QVariant::fromValue<QObject*>(target)),
                                  Q_ARG(QVariant, false));
      }
    }
  });
}

const std::vector<SettingsGalleryScene>& settingsGalleryScenes() {
  static const std::vector<SettingsGalleryScene> scenes = [] {
  std::vector<SettingsGalleryScene> list = {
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
      {"sheet-discard", 780, 600, routes,
       [](Store& store, NativeSettingsViewModel& model, ManualExecutor& executor) {
         editedRoute()(store, model, executor);
         model.closeSheet();
       }},
      // The window at its smallest, the sheet shrunk to it.
      {"sheet-small-window", 680, 480, nullptr,
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.openSheet(NativeSettingsSheet::capabilities);
       }},
      // The routes sheet: a row open with unsaved changes, the same row
      // saving, and saved.
      {"routes-dirty", 780, 600, routes, editedRoute()},
      {"routes-saving", 780, 600,
       [](Store& store) {
         routes(store);
         store.patchDelay = std::chrono::hours(1);
       },
       editedRoute([](NativeModelRouteEditorModel& row, ManualExecutor& executor) {
         row.startSave();
         executor.runUntilIdle();
       })},
      {"routes-saved", 780, 600, routes,
       editedRoute([](NativeModelRouteEditorModel& row, ManualExecutor& executor) {
         row.startSave();
         executor.advance(std::chrono::seconds(1));
       })},
      // Signed in through Steam: only the hosted service is offered.
      {"routes-steam", 780, 600,
       [](Store& store) {
         routes(store);
         JSONValue::Object settings = store.reading.settings.dictionary();
         settings["modelConfigurationEditable"] = JSONValue(false);
         store.reading.settings = JSONValue(std::move(settings));
         store.reading.snapshot = parseJSON(R"({"cloud": {"realm": "steam"}})");
       },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor& executor) {
         model.openSheet(NativeSettingsSheet::routes);
         turn(executor);
         NativeModelRouting* routing = shown<NativeModelRouting>();
         if (routing == nullptr || routing->model() == nullptr) return;
         routing->model()->editor("chat")->setExpanded(true);
         turn(executor);
         routing->refresh();
       }},
      // The records pane: memory clearing and the interval unset (every 15
      // minutes); the clear asking first; a failed clear, the interval 30;
      // an interval that is neither option.
      {"records/memory", 780, 600, [](Store& store) { memoryStore(store, "{}"); },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.selectPane(NativeSettingsPane::recordsPrivacy);
       }},
      {"records/memory-dialog", 780, 600, [](Store& store) { memoryStore(store, "{}"); },
       memory([](NativeMemorySettingsModel& section, ManualExecutor&) { section.requestClear(); })},
      {"records/memory-failure", 780, 600,
       [](Store& store) {
         memoryStore(store, R"({"debug": {"activityAutoOrganizeIntervalMinutes": 30}})");
         store.failing["memory.clear"] = "memory_v2_unavailable";
       },
       memory([](NativeMemorySettingsModel& section, ManualExecutor& executor) {
         section.requestClear();
         section.confirmClear();
         executor.advance(std::chrono::seconds(1));
       })},
      {"records/interval-unselected", 780, 600,
       [](Store& store) { memoryStore(store, R"({"debug": {"activityAutoOrganizeIntervalMinutes": 20}})"); },
       [](Store&, NativeSettingsViewModel& model, ManualExecutor&) {
         model.selectPane(NativeSettingsPane::recordsPrivacy);
       }},
      // The account's devices: this computer first with its badge, the
      // dates of two equal names, a revoked tablet and an expired device.
      {"devices", 780, 640, demoDevices, nullptr, [](Store&, NativeCompanionDevicesModel&, ManualExecutor&) {}},
      {"devices-empty", 780, 600,
       [](Store& store) {
         demoDevices(store);
         store.deviceControl->list.clear();
       },
       nullptr, [](Store&, NativeCompanionDevicesModel&, ManualExecutor&) {}},
      // Not connected: the devices read before stay, adding is off.
      {"devices-not-connected", 780, 640, demoDevices, nullptr,
       [](Store& store, NativeCompanionDevicesModel&, ManualExecutor& executor) {
         store.change([](NativeSettingsReading& r) { r.connected = false; });
         wait(executor, 500ms);
       }},
      {"devices-details", 780, 640, demoDevices, nullptr,
       [](Store&, NativeCompanionDevicesModel& devices, ManualExecutor&) { devices.showDetails("phone-7f3a92c1"); }},
      {"devices-revoke", 780, 640, demoDevices, nullptr,
       [](Store&, NativeCompanionDevicesModel& devices, ManualExecutor&) {
         devices.selectRevoke(devices.rows()[1]);
       }},
      {"pairing-creating", 780, 640, demoDevices, nullptr,
       [](Store&, NativeCompanionDevicesModel& devices, ManualExecutor& executor) {
         devices.setPairingPresented(true);
         executor.advance(0ms);
       }},
      {"pairing-waiting", 780, 640, demoDevices, nullptr,
       [](Store&, NativeCompanionDevicesModel& devices, ManualExecutor& executor) {
         devices.setPairingPresented(true);
         wait(executor, 200ms);
       }},
      {"pairing-code", 780, 640, demoDevices, nullptr,
       [](Store&, NativeCompanionDevicesModel& devices, ManualExecutor& executor) {
         devices.setPairingPresented(true);
         wait(executor, 200ms);
         devices.toggleCode();
       }},
      {"pairing-asking", 780, 640, demoDevices, nullptr,
       [](Store& store, NativeCompanionDevicesModel& devices, ManualExecutor& executor) {
         store.deviceControl->statusRequest = PairingChallengeStatus::Request{
             "phone-new-0c1d2e3f", PairedDevice::Platform::android, "Ben's Pixel", "request-7",
             PairingReceipt::State::pending};
         devices.setPairingPresented(true);
         wait(executor, 3300ms);
       }},
      {"pairing-failed", 780, 640,
       [](Store& store) {
         demoDevices(store);
         store.deviceControl->failures = {{"challenge", "backend_unreachable"}};
       },
       nullptr,
       [](Store&, NativeCompanionDevicesModel& devices, ManualExecutor& executor) {
         devices.setPairingPresented(true);
         wait(executor, 200ms);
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
       {}, {"native-settings-data-export"}},
      {"export-ready", 780, 600,
       [](Store& store) {
         general(store);
         store.answers["data.chooseExport"] = answering(R"({"path": "/home/ada/Backups"})");
         store.answers["data.export"] = answering(
             R"({"status": "ready", "path": "/home/ada/Backups/kelwick-profile-2024-05-01.kwpkg",
                 "files": ["kelwick-profile-2024-05-01.kwpkg"]})");
       },
       [](Store& store, NativeSettingsViewModel&, ManualExecutor&) { openGeneral(store, "data.folder"); },
       {}, {"native-settings-data-export"}},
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
  for (SettingsGalleryScene& scene : accountSettingsGalleryScenes()) list.push_back(std::move(scene));
  for (SettingsGalleryScene& scene : recordsPaneGalleryScenes()) list.push_back(std::move(scene));
  for (SettingsGalleryScene& scene : guideSheetSettingsGalleryScenes()) list.push_back(std::move(scene));
  return list;
  }();
  return scenes;
}

}  // namespace kw
