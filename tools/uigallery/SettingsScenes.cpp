#include "tools/uigallery/SettingsScenes.h"

#include <chrono>

#include "app/settings/NativeCompanionDevicesModel.h"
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
  };
  return scenes;
}

}  // namespace kw
