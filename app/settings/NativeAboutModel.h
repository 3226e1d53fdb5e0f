#pragma once

#include <optional>
#include <string>

#include "app/settings/NativeSettingsSheet.h"
#include "store/NativeSettingsStore.h"
#include "support/async/Spawn.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeSettingsViewModel;

// The about pane's update section: the version line, how this edition is
// updated and, in editions that update themselves through the maker's
// integration, the updater's state from the store's snapshot with the
// check and install buttons. Nothing of it is kept here; everything is
// derived from the store's reading. Main executor only.
class NativeSoftwareUpdateModel {
 public:
  struct Shown {
    // "版本 1.2.0（45）", "版本 1.2.0", or "版本" while the version is unknown.
    std::string versionText;
    // The version text unlocks developer tools when tapped.
    bool versionTappable = false;
    // "由 Steam 更新" or "由 App Store 更新"; empty for other editions.
    std::string editionText;
    // The rest shows only where the program can update itself.
    bool canUpdate = false;
    std::string statusLine;
    std::string availableVersion;
    std::string error;
    bool installButton = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // The maker's integration is present and the edition is not updated by
  // Steam or the App Store.
  static bool canUpdate(bool hasOfficial, DistributionUpdater updater) {
    return hasOfficial && updater != DistributionUpdater::steam && updater != DistributionUpdater::store;
  }
  static Shown shown(const NativeSettingsReading& reading, const std::optional<std::string>& version,
                     const std::string& buildNumber);

  NativeSoftwareUpdateModel(NativeSettingsStore& store, Executor& main);
  ~NativeSoftwareUpdateModel();
  NativeSoftwareUpdateModel(const NativeSoftwareUpdateModel&) = delete;
  NativeSoftwareUpdateModel& operator=(const NativeSoftwareUpdateModel&) = delete;

  // The section is shown: the updater's status is asked for, only where
  // the program can update itself; the answer is not used.
  void appear();
  void disappear();
  void check();
  void install();

 private:
  NativeSettingsStore& store_;
  Executor& main_;
  TaskHandle<void> appearance_;
};

// The about pane: the product name, the update section, and the developer
// sections behind five taps on the version (or, while the version is
// unknown, on the title). The application information is read each time
// the pane is shown, into the settings view's model. Main executor only.
class NativeAboutModel {
 public:
  // "version" when it is text of at least one character; none otherwise.
  static std::optional<std::string> version(const JSONValue& appInfo);
  // "buildNumber" when it is text, else "".
  static std::string buildNumber(const JSONValue& appInfo);

  explicit NativeAboutModel(NativeSettingsViewModel& view);
  ~NativeAboutModel();
  NativeAboutModel(const NativeAboutModel&) = delete;
  NativeAboutModel& operator=(const NativeAboutModel&) = delete;

  NativeSoftwareUpdateModel& update() { return update_; }

  // Reads "app.info" (and the updater's status); tied to the appearance.
  void appear();
  void disappear();

  std::optional<std::string> version() const;
  std::string buildNumber() const;
  NativeSoftwareUpdateModel::Shown updateShown() const;
  // The title is the tap target while the version is unknown; none in the
  // sandboxed edition.
  bool titleTappable() const;
  bool developerShown() const;

  // A tap on the title or the version text; the count carries over.
  void tap();
  void lock();
  // "lab" or "diagnostics" of the developer section.
  void openSheet(NativeSettingsSheet sheet);

 private:
  NativeSettingsViewModel& view_;
  NativeSoftwareUpdateModel update_;
  TaskHandle<void> appearance_;
};

}  // namespace kw
