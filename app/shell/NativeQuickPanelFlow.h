#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/surface/NativeQuickPanelState.h"
#include "character/render/NativePetGeometry.h"
#include "store/NativeQuietState.h"
#include "store/navigation/NativeSettingsNavigation.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The program's menu commands. There is no menu bar: each becomes a key
// shortcut on the program's windows.
enum class NativeMenuCommand { openWorkspace, openSettings, quit };

struct NativeMenuItem {
  NativeMenuCommand command;
  // The catalog key of its title.
  const char* title;
  // In the portable form of a key sequence ("Ctrl+1").
  const char* shortcut;
};

// In the order they are installed.
const std::array<NativeMenuItem, 3>& nativeMenuItems();

// The rectangle the quick panel opens under: the tray icon's, or a point's
// worth at the pointer when the tray host reports no geometry (an icon
// shown by a StatusNotifier host, or none yet). Qt's coordinates.
NativeRect quickPanelAnchor(const NativeRect& iconGeometry, const NativePoint& pointer);

// The settings patch a quick-panel switch sends. The recording switch
// writes the whole "debug" object, so the keys beside the sampling switch
// keep their values.
JSONValue::Object quickPanelPatch(NativeQuickPanelSetting setting, bool value, const JSONValue& settings);

// What the quick panel shows and what its switches and actions do: the
// delegate's side of the tray's popup, without the popup. The owner hands
// in the store and the windows as hooks; every task runs on the main
// executor and gives up once the flow is gone.
class NativeQuickPanelFlow {
 public:
  // Everything one update of the panel shows.
  struct Update {
    JSONValue settings;
    JSONValue permissions;
    bool brannockVisible = false;
    std::optional<std::string> stageDeviceLabel;
    bool speaking = false;
    NativeQuietState quiet;
    bool enabled = false;
  };

  struct Hooks {
    // The store.
    std::function<bool()> connected;
    std::function<JSONValue()> settings;
    // The value at "permissions" in the store's snapshot.
    std::function<JSONValue()> permissions;
    std::function<std::optional<std::string>()> stageDeviceLabel;
    std::function<NativeQuietState()> quiet;
    // Never throw: the store shows their failures itself.
    std::function<Task<void>(JSONValue::Object patch)> patchSettings;
    std::function<Task<void>()> refresh;
    std::function<Task<void>()> toggleManualQuiet;
    NativeSettingsNavigation* settingsNavigation = nullptr;
    // The navigation model's request to show the settings window.
    std::function<void()> openSettingsWindow;

    // The delegate.
    std::function<bool()> stopping;
    std::function<bool()> speaking;
    std::function<bool()> requestedPetVisible;
    // The stored visibility confirmed what the user asked: the character
    // shows or hides, and the store hears of its chat surface.
    std::function<void(bool visible)> presentPet;
    std::function<void()> showWorkspace;
    std::function<void()> stopSpeech;
    std::function<void()> quit;
    // The guide to the screen-recording permission.
    std::function<void()> showPermissionGuide;

    // The panel: shows an update; opens or closes it and answers whether it
    // is shown afterwards.
    std::function<void(const Update&)> showUpdate;
    std::function<bool()> togglePanel;
  };

  NativeQuickPanelFlow(Executor& executor, Hooks hooks);
  ~NativeQuickPanelFlow();
  NativeQuickPanelFlow(const NativeQuickPanelFlow&) = delete;
  NativeQuickPanelFlow& operator=(const NativeQuickPanelFlow&) = delete;

  // Pushes the current state into the panel.
  void update();
  // The tray icon was clicked: the panel opens (and the store refreshes,
  // so it fills with fresh data) or closes. Nothing while quitting.
  void toggle();
  // A switch was flipped. Offline, while quitting or during another write
  // the switch snaps back; otherwise the patch is written with the panel
  // disabled, and the character's visibility follows only once the stored
  // settings hold the new value.
  void setSetting(NativeQuickPanelSetting setting, bool value);
  void perform(NativeQuickPanelAction action);
  // Reopens the settings on the pane shown last.
  void openSettings();
  // The settings on the records-and-privacy pane, and the permission guide
  // when recording waits for the screen-recording permission.
  void recordingRecovery();

  bool writing() const { return writing_; }

 private:
  Task<void> write(NativeQuickPanelSetting setting, bool value, JSONValue::Object patch, LivenessToken alive);
  Task<void> run(std::function<Task<void>()> work, LivenessToken alive);

  Executor& executor_;
  Hooks hooks_;
  bool writing_ = false;
  Liveness liveness_;
};

}  // namespace kw
