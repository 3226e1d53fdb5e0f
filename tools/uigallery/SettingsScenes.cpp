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
  };
  return scenes;
}

}  // namespace kw
