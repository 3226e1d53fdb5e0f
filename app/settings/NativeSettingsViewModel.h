#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/NativeDeveloperUnlock.h"
#include "app/settings/NativeSettingsSheet.h"
#include "store/NativeSettingsStore.h"
#include "store/navigation/NativeSettingsFocusPass.h"
#include "store/navigation/NativeSettingsPane.h"
#include "store/navigation/NativeSettingsRow.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

class NativeUserDefaults;

// The settings window's state and rules, without a window: which panes the
// sidebar lists and their badges, the sheet over the panes with its close
// and discard protocol, the developer unlock, the command results the
// panes keep, and the window's reactions (a pane shown, the interface
// language, a new data source). Every control writes through `write`, one
// patch per change, in the order of the changes.
//
// The view state (sheet, its flags, the connection draft, the developer
// taps, the command results) belongs to one generation of the view: a new
// data source starts a new generation with all of it fresh, while the
// navigation (pane, pending row, highlight) lives on. Store changes are
// read one turn of the main executor after the store announces them;
// `onChanged` observers hear of every change of anything published here.
// Main executor only.
class NativeSettingsViewModel {
 public:
  struct Options {
    // Where the developer unlock is kept (the user's defaults in the window).
    std::shared_ptr<NativeUserDefaults> developerDefaults;
    // Puts an interface language ("en-US", or "system") in force.
    std::function<void(std::string_view)> applyLanguage;
    // The system's reduce-motion setting, read at each focus request.
    std::function<bool()> reduceMotion;
    // Asked by a pane for the onboarding again; none: the workbench
    // navigation's request.
    std::function<void()> onRequestOnboarding;
  };

  NativeSettingsViewModel(NativeSettingsStore& store, Executor& main, Options options);
  ~NativeSettingsViewModel();
  NativeSettingsViewModel(const NativeSettingsViewModel&) = delete;
  NativeSettingsViewModel& operator=(const NativeSettingsViewModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // The store and the main executor, for the panes' and sections' own
  // models (the routes sheet, memory clearing, the general and about panes).
  NativeSettingsStore& store() const noexcept { return store_; }
  Executor& executor() const noexcept { return main_; }
  // Current while this model lives; a task that lands after a new data
  // source also compares `viewGeneration`.
  LivenessToken alive() const { return liveness_.token(); }

  // --- What the window shows ---
  const NativeSettingsReading& reading() const noexcept { return reading_; }
  NativeSettingsNavigation& navigation();
  NativeSettingsPane selectedPane() const;
  // All seven panes in order, except needs-attention, which is listed only
  // while it has something to show or is selected.
  std::vector<NativeSettingsPane> visiblePanes() const;
  // The sidebar badge of a pane: a count, "!" or none.
  std::optional<std::string> warning(NativeSettingsPane pane) const;
  // One higher whenever the view is rebuilt from scratch.
  std::int64_t viewGeneration() const noexcept { return viewGeneration_; }

  // --- Sheets ---
  const std::optional<NativeSettingsSheet>& sheet() const noexcept { return sheet_; }
  bool sheetDirty() const noexcept { return sheetDirty_; }
  bool sheetBusy() const noexcept { return sheetBusy_; }
  bool discardSheetOpen() const noexcept { return discardSheetOpen_; }
  // The seed of the provider connection edited in the credentials sheet
  // (the settings and the chosen source); none: no draft.
  const std::optional<JSONValue>& connectionDraft() const noexcept { return connectionDraft_; }
  // Close: off while the sheet saves or the onboarding works.
  bool closeEnabled() const;
  // "Discard changes": off while the sheet saves.
  bool discardEnabled() const { return !sheetBusy_; }
  // Escape and the like: off while anything would be lost or is working.
  bool interactiveDismissEnabled() const;

  void openSheet(NativeSettingsSheet sheet);
  // The credentials sheet, opened only while no sheet is open.
  void openCredentials(JSONValue draft);
  // A sheet with an editor reports its unsaved and saving states.
  void setSheetDraftState(bool dirty, bool busy);
  // The Close button: asks first when there are unsaved changes.
  void closeSheet();
  // Escape: closes unless interactive dismissal is off.
  void escapeSheet();
  void discardChanges();
  void keepEditing();
  // The content closed itself (its own navigation or dismissal).
  void sheetClosedItself();

  // --- Developer unlock and the panes' command results ---
  const NativeDeveloperUnlock& developerUnlock() const noexcept { return developerUnlock_; }
  void developerTap();
  void developerLock();
  // "app.info" and the launch-at-login status; null until read, and null
  // again when the command fails.
  const JSONValue& appInfo() const noexcept { return appInfo_; }
  const JSONValue& loginStatus() const noexcept { return loginStatus_; }
  void setAppInfo(JSONValue value);
  void setLoginStatus(JSONValue value);

  // --- Actions ---
  // A sidebar button: the pane with no row, then the window forward.
  void selectPane(NativeSettingsPane pane);
  // One control's change: the patch goes to the store at once in a task of
  // its own that nothing cancels.
  void write(JSONValue::Object patch);
  // The preview button: starts or stops the voice preview.
  void preview();
  // "Resolve" on a needs-attention row.
  void resolveAttention(NativeSettingsRow row);
  void requestOnboarding();

  // --- The view's side ---
  // How the pane area scrolls a row into its centre.
  void setScroll(NativeSettingsFocusPass::Scroll scroll) { scroll_ = std::move(scroll); }
  // The window is on screen: the first time in a generation of the view,
  // the language is put in force and the pane shown is reported.
  void setShown(bool shown);
  // The window is on screen (the panes' appearance follows it).
  bool shown() const noexcept { return shown_; }

 private:
  void storeWillChange();
  void sync();
  void paneChanged(NativeSettingsPane pane);
  void appear();
  void resetViewState();
  void dismissSheet();
  void changed();

  NativeSettingsStore& store_;
  Executor& main_;
  Options options_;
  NativeSettingsReading reading_;
  bool syncPosted_ = false;
  std::int64_t viewGeneration_ = 0;
  bool shown_ = false;
  bool appeared_ = false;
  NativeSettingsPane shownPane_;

  std::optional<NativeSettingsSheet> sheet_;
  std::optional<JSONValue> connectionDraft_;
  bool sheetDirty_ = false;
  bool sheetBusy_ = false;
  bool discardSheetOpen_ = false;
  NativeDeveloperUnlock developerUnlock_;
  JSONValue appInfo_;
  JSONValue loginStatus_;

  NativeSettingsFocusPass::Scroll scroll_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription navigationSubscription_;
  ObserverSubscription paneSubscription_;
  std::unique_ptr<NativeSettingsFocusPass> focusPass_;
  Liveness liveness_;
};

}  // namespace kw
