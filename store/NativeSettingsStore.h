#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CalendarStore.h"
#include "store/NativeDeviceControl.h"
#include "store/NativePageCommands.h"
#include "support/documents/DistributionRegistry.h"
#include "store/navigation/NativeWorkbenchNavigation.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The calendar importer as the records pane shows it: the switch (on once
// access was granted), the calendars offered in the importer's order, the
// ids included and the catalog key of its notice.
struct NativeCalendarReading {
  bool enabled = false;
  std::vector<NativeCalendarChoice> calendars;
  std::set<std::string> included;
  std::optional<std::string> notice;
  friend bool operator==(const NativeCalendarReading&, const NativeCalendarReading&) = default;
};

// What the settings window reads of the store at one moment. A plain copy,
// so the window compares one reading with the next to find what changed.
struct NativeSettingsReading {
  // The merged settings document; an object once loaded.
  JSONValue settings = JSONValue(JSONValue::Object{});
  // The status snapshot ("persistentT1", "permissions").
  JSONValue snapshot = JSONValue(JSONValue::Object{});
  std::optional<std::string> error;
  // The build holds the maker's official integration.
  bool hasOfficial = false;
  // The onboarding conversation works: no sheet may be closed.
  bool onboardingBusy = false;
  // "idle", "playing" or "error".
  std::string voicePreviewStatus = "idle";
  std::int64_t dataGeneration = 0;
  // The edition's columns the panes read: the store edition hides the
  // coding-agent row; only editions with the global hotkey show its
  // controls and the accessibility row.
  bool sandboxed = false;
  bool globalHotkey = true;
  // A blocking store operation runs; memory cannot be cleared meanwhile.
  bool isBusy = false;
  // Connected to a backend that can clear what the character remembers.
  bool canManageMemory = false;
  // Connected to a backend that serves event push ("integrations.webhook").
  bool eventPushAvailable = false;
  // The connected-devices page: a backend session is bound and usable, where
  // the character is (the presence), whether it stands on this computer's
  // stage, and this computer's device id in the bound session.
  bool connected = false;
  JSONValue brannockPresence;
  bool brannockOnStage = false;
  std::optional<std::string> bindingDeviceID;
  // The bound backend's endpoint as written; empty while none is bound.
  std::string backendEndpoint;
  // How the edition receives updates; the about pane's update section
  // takes its form from it.
  DistributionUpdater updater = DistributionUpdater::none;
  // The records pane: the connected session reports music; sharing text
  // with the AI service is allowed (the consent is present and on).
  bool musicListeningAvailable = false;
  bool modelSharingEnabled = false;
  // Replacing the profile with a former version's: how this edition finds
  // that profile, whether one was found where it probes, whether a
  // connection or import runs, whether the build can read the former
  // version's keys, and the last import's outcome (already localised).
  DistributionLegacyImport legacyImport = DistributionLegacyImport::none;
  bool hasLegacyProfile = false;
  bool connectionBusy = false;
  bool legacyProfileKeys = false;
  std::optional<std::string> profileImportNotice;
  // None while the store has no calendar importer.
  std::optional<NativeCalendarReading> calendar;

  friend bool operator==(const NativeSettingsReading&, const NativeSettingsReading&) = default;
};

// The store as the settings window sees it: one reading, a will-change
// signal for it, the settings patch every control writes through, the page
// commands, analytics and the workbench navigation that owns the settings
// navigation. The store implements it; tests drive the window's model with
// a fake. Main executor only.
class NativeSettingsStore {
 public:
  virtual ~NativeSettingsStore() = default;

  virtual NativeSettingsReading settingsReading() const = 0;
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onSettingsWillChange(std::function<void()> observer) = 0;
  // Applies one patch of top-level settings keys. Never throws: a refused
  // patch is shown under "patch_settings" and leaves the settings as they
  // were.
  virtual Task<void> patchSettings(JSONValue::Object patch, std::optional<std::string> recordingSource) = 0;
  virtual NativePageCommands& pageCommands() = 0;
  virtual NativeWorkbenchNavigation& workbenchNavigation() = 0;
  virtual void captureAnalytics(std::string_view event, JSONValue::Object properties) = 0;
  // Empties the published error: an editor can then tell whether its own
  // patch failed, and capture troubleshooting takes it away once a retry
  // worked.
  virtual void clearError() = 0;

  // The device calls of the connected session; the backend failure
  // "backend_not_connected" while not connected, before anything is sent.
  virtual Task<std::shared_ptr<NativeDeviceControl>> companionDeviceControl() = 0;
  // Unpairs a device of the account; this computer's own id also ends its
  // connection.
  virtual Task<void> revokeDeviceConnection(std::string deviceID) = 0;
  // One failure line in the runtime log (and the crash reporter's limits),
  // for sections that report their own failures: its code and stage under
  // `event`. Never fails.
  virtual void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                             std::string_view stage) = 0;

  // The records pane's writes beyond the settings patch. Recording switched
  // on: the foreground notice counts as shown.
  virtual void markForegroundNoticeShown() = 0;
  // The folder of a former version's profile the user picks; none when the
  // chooser was cancelled or refused (the store shows why).
  virtual Task<std::optional<std::filesystem::path>> chooseLegacyProfile() = 0;
  // Replaces this profile's data with that folder's; every outcome is
  // published, nothing is thrown.
  virtual Task<void> importLegacyProfile(std::filesystem::path source, bool replace) = 0;
  // The calendar importer's switch and one calendar's inclusion; nothing
  // without an importer.
  virtual Task<void> setCalendarImportEnabled(bool enabled) = 0;
  virtual Task<void> selectCalendar(std::string id, bool included) = 0;
};

}  // namespace kw
