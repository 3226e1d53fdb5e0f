#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/WindowSource.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

class ManualExecutor;
class NativeCompanionDevicesModel;
class NativeSettingsViewModel;

// One picture of the settings window: its real content over a settings
// store in the state the scene sets, at the window's default size. `drive`
// then works the window's model (a request, a sheet) until it shows what
// the scene is about.
struct SettingsGalleryScene {
  std::string name;
  int width = 780;
  int height = 600;
  std::function<void(testing::FakeSettingsStore&)> prepare;
  std::function<void(testing::FakeSettingsStore&, NativeSettingsViewModel&, ManualExecutor&)> drive;
  // A scene of the account pane's devices section: the pane is shown and
  // its first page read, then this works the section's model.
  std::function<void(testing::FakeSettingsStore&, NativeCompanionDevicesModel&, ManualExecutor&)> devices = {};
  // Buttons (by object name) pressed in order once the pane is on screen,
  // for what only a press shows (an export's footer).
  std::vector<std::string> presses = {};
  // A build with the maker's account: the account section's sign-in card
  // signs in through a connection store of its own.
  bool officialSignIn = false;
  // The applications the desktop runs, for the records pane's add menu.
  std::vector<platform::RunningApplication> applications = {};
};

const std::vector<SettingsGalleryScene>& settingsGalleryScenes();
// The account and devices pane's scenes, listed with the others.
std::vector<SettingsGalleryScene> accountSettingsGalleryScenes();
// The records and privacy pane's scenes (under "records/").
std::vector<SettingsGalleryScene> recordsPaneGalleryScenes();

// Once the open sheet (the item named `sheet`) is laid out, scrolls its form
// so that the item named `item` is in its middle.
void centreInSheet(const std::string& sheet, const std::string& item);

}  // namespace kw
