#include "app/settings/NativeSettingsViewModel.h"

#include <utility>

#include "app/design/BrannockPerform.h"
#include "app/settings/NativeSettingsBindings.h"
#include "app/settings/NativeSettingsPanes.h"
#include "app/surface/NativeRecordingState.h"
#include "support/async/Spawn.h"

namespace kw {

namespace {

// The connection failures the account pane's badge warns of, whatever
// integration the build holds.
constexpr std::string_view connectionErrors[] = {"backend_unreachable", "response_interrupted", "http_error",
                                                 "invalid_response", "response_too_large"};

// Stops a running preview when the user turns to another pane; a failure
// only means there was nothing to stop.
Task<void> stopPreview(NativePageCommands& commands) {
  try {
    auto stop = commands.invoke("voice.preview.stop", {});
    co_await stop;
  } catch (...) {
  }
}

const JSONValue& member(const JSONValue& value, std::string_view key) {
  static const JSONValue null;
  const JSONValue* found = value.find(key);
  return found ? *found : null;
}

}  // namespace

NativeSettingsViewModel::NativeSettingsViewModel(NativeSettingsStore& store, Executor& main, Options options)
    : store_(store), main_(main), options_(std::move(options)) {
  reading_ = store_.settingsReading();
  developerUnlock_ = NativeDeveloperUnlock::make(options_.developerDefaults);
  NativeSettingsNavigation& settings = navigation();
  shownPane_ = settings.selectedPane().get();
  storeSubscription_ = store_.onSettingsWillChange([this] { storeWillChange(); });
  navigationSubscription_ = settings.onWillChange([this] { storeWillChange(); });
  paneSubscription_ = settings.selectedPane().subscribe([this](NativeSettingsPane pane) { paneChanged(pane); });
  focusPass_ = std::make_unique<NativeSettingsFocusPass>(
      settings, main_,
      [this](const std::string& row, bool animated) {
        if (scroll_) scroll_(row, animated);
      },
      [this] { return options_.reduceMotion && options_.reduceMotion(); });
}

NativeSettingsViewModel::~NativeSettingsViewModel() {
  liveness_.invalidate();
  focusPass_.reset();
}

NativeSettingsNavigation& NativeSettingsViewModel::navigation() { return store_.workbenchNavigation().settings(); }

NativeSettingsPane NativeSettingsViewModel::selectedPane() const {
  return store_.workbenchNavigation().settings().selectedPane().get();
}

std::vector<NativeSettingsPane> NativeSettingsViewModel::visiblePanes() const {
  const NativeSettingsPane selected = selectedPane();
  std::vector<NativeSettingsPane> panes;
  for (NativeSettingsPane pane : allSettingsPanes) {
    if (pane == NativeSettingsPane::needsAttention && pane != selected && !warning(pane)) continue;
    panes.push_back(pane);
  }
  return panes;
}

std::optional<std::string> NativeSettingsViewModel::warning(NativeSettingsPane pane) const {
  const JSONValue& t = member(reading_.snapshot, "persistentT1");
  switch (pane) {
    case NativeSettingsPane::needsAttention:
      return nativeSettingsCount(t.number("count", 0));
    case NativeSettingsPane::general:
      return nativeSettingsCount(t.number("agentPendingCount", 0));
    case NativeSettingsPane::recordsPrivacy: {
      const auto state = NativeRecording::resolve(reading_.settings, member(reading_.snapshot, "permissions"));
      switch (state) {
        case NativeRecordingState::notStarted:
        case NativeRecordingState::needsPermission:
        case NativeRecordingState::needsRestart:
        case NativeRecordingState::blocked:
          return "!";
        case NativeRecordingState::paused:
        case NativeRecordingState::starting:
        case NativeRecordingState::recording:
          return std::nullopt;
      }
      return std::nullopt;
    }
    case NativeSettingsPane::aiAccount:
      if (reading_.error) {
        for (std::string_view code : connectionErrors) {
          if (*reading_.error == code) return "!";
        }
      }
      if (!reading_.hasOfficial && t.flag("aiNeedsAttention", false)) return "!";
      return std::nullopt;
    case NativeSettingsPane::brannock:
    case NativeSettingsPane::speech:
    case NativeSettingsPane::about:
      return std::nullopt;
  }
  return std::nullopt;
}

// --- Sheets ---

bool NativeSettingsViewModel::closeEnabled() const { return !sheetBusy_ && !reading_.onboardingBusy; }

bool NativeSettingsViewModel::interactiveDismissEnabled() const {
  return !sheetDirty_ && !sheetBusy_ && !reading_.onboardingBusy;
}

void NativeSettingsViewModel::openSheet(NativeSettingsSheet sheet) {
  sheet_ = sheet;
  changed();
}

void NativeSettingsViewModel::openCredentials(JSONValue draft) {
  if (sheet_) return;
  connectionDraft_ = std::move(draft);
  sheet_ = NativeSettingsSheet::credentials;
  changed();
}

void NativeSettingsViewModel::setSheetDraftState(bool dirty, bool busy) {
  if (!sheet_) return;
  sheetDirty_ = dirty;
  sheetBusy_ = busy;
  changed();
}

void NativeSettingsViewModel::closeSheet() {
  if (!sheet_ || !closeEnabled()) return;
  if (sheetDirty_) {
    discardSheetOpen_ = true;
    changed();
    return;
  }
  dismissSheet();
}

void NativeSettingsViewModel::escapeSheet() {
  if (!sheet_ || !interactiveDismissEnabled()) return;
  dismissSheet();
}

void NativeSettingsViewModel::discardChanges() {
  discardSheetOpen_ = false;
  if (sheet_ && !sheetBusy_) {
    dismissSheet();
    return;
  }
  changed();
}

void NativeSettingsViewModel::keepEditing() {
  discardSheetOpen_ = false;
  changed();
}

void NativeSettingsViewModel::sheetClosedItself() {
  if (sheet_) dismissSheet();
}

// However a sheet goes away, nothing of it is left for the next one.
void NativeSettingsViewModel::dismissSheet() {
  sheet_.reset();
  sheetDirty_ = false;
  sheetBusy_ = false;
  discardSheetOpen_ = false;
  connectionDraft_.reset();
  changed();
}

// --- Developer unlock, command results ---

void NativeSettingsViewModel::developerTap() {
  developerUnlock_.tap();
  changed();
}

void NativeSettingsViewModel::developerLock() {
  developerUnlock_.lock();
  changed();
}

void NativeSettingsViewModel::setAppInfo(JSONValue value) {
  appInfo_ = std::move(value);
  changed();
}

void NativeSettingsViewModel::setLoginStatus(JSONValue value) {
  loginStatus_ = std::move(value);
  changed();
}

// --- Actions ---

void NativeSettingsViewModel::selectPane(NativeSettingsPane pane) {
  NativeWorkbenchNavigation& workbench = store_.workbenchNavigation();
  workbench.settings().select(pane, std::nullopt);
  if (workbench.onOpenSettings) workbench.onOpenSettings();
}

void NativeSettingsViewModel::write(JSONValue::Object patch) {
  // Not kept: the write finishes even when the window or this model goes.
  spawn(main_, store_.patchSettings(std::move(patch), std::nullopt));
}

void NativeSettingsViewModel::preview() {
  spawn(main_, brannockPerform(store_.pageCommands(), "voice.preview", {}, false));
}

void NativeSettingsViewModel::resolveAttention(NativeSettingsRow row) {
  for (const auto& found : NativeNeedsAttentionPane::rows(reading_)) {
    if (found.row == row) {
      NativeNeedsAttentionPane::resolve(store_.workbenchNavigation(), found);
      return;
    }
  }
}

void NativeSettingsViewModel::requestOnboarding() {
  if (options_.onRequestOnboarding) {
    options_.onRequestOnboarding();
    return;
  }
  store_.workbenchNavigation().requestOnboarding();
}

// --- Reactions ---

void NativeSettingsViewModel::setShown(bool shown) {
  const bool was = shown_;
  shown_ = shown;
  if (shown_ && !appeared_) appear();
  if (was != shown_) changed();
}

void NativeSettingsViewModel::appear() {
  appeared_ = true;
  const std::string language = reading_.settings.text("uiLanguage", "system");
  if (options_.applyLanguage) options_.applyLanguage(language);
  store_.captureAnalytics("screen_viewed", {{"screen", JSONValue(analyticsScreen(selectedPane()))}});
}

void NativeSettingsViewModel::paneChanged(NativeSettingsPane pane) {
  if (pane == shownPane_) return;
  shownPane_ = pane;
  store_.captureAnalytics("screen_viewed", {{"screen", JSONValue(analyticsScreen(pane))}});
  spawn(main_, stopPreview(store_.pageCommands()));
}

// The store announces a change before making it: read it on the next turn,
// once for everything changed meanwhile.
void NativeSettingsViewModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    sync();
  });
}

void NativeSettingsViewModel::sync() {
  const NativeSettingsReading before = reading_;
  reading_ = store_.settingsReading();
  if (reading_.dataGeneration != before.dataGeneration) {
    // A new data source: the view is built anew, and nothing the old one
    // held (an open sheet, a draft, taps) carries over.
    resetViewState();
    if (shown_) appear();
  } else {
    const JSONValue& language = member(reading_.settings, "uiLanguage");
    if (!(language == member(before.settings, "uiLanguage")) && options_.applyLanguage) {
      options_.applyLanguage(language.isString() ? language.text() : std::string("system"));
    }
  }
  changed();
}

void NativeSettingsViewModel::resetViewState() {
  ++viewGeneration_;
  appeared_ = false;
  sheet_.reset();
  connectionDraft_.reset();
  sheetDirty_ = false;
  sheetBusy_ = false;
  discardSheetOpen_ = false;
  developerUnlock_ = NativeDeveloperUnlock::make(options_.developerDefaults);
  appInfo_ = JSONValue();
  loginStatus_ = JSONValue();
}

void NativeSettingsViewModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
