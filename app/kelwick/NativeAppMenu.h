#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/shell/NativeQuickPanelFlow.h"
#include "support/base/ObserverList.h"

namespace kw {

class NativeAppTray;
class NativePermissionGuideWindow;
class NativeQuickPanelController;
class NativeReviewWindow;
class NativeTitledWindow;
class NativeStore;
class NativeStoreSheets;
class QtMainExecutor;

// The program's doors besides its windows: the menu commands as shortcuts
// on every window of the program (there is no menu bar), the tray item
// whose clicks toggle the quick panel, the quick panel itself, and the
// secondary windows it opens (settings, review, the permission guide).
// Built once at launch, after the windows; main thread only.
class NativeAppMenu {
 public:
  // What the menu asks of the application delegate.
  struct Delegate {
    std::function<bool()> stopping;
    std::function<bool()> requestedPetVisible;
    // The visibility the user asked for, confirmed by the stored settings.
    std::function<void(bool visible)> presentPet;
    std::function<void()> showWorkspace;
    std::function<void()> quit;
    // Whether the character speaks, and stopping it; absent until the
    // speech output is wired.
    std::function<bool()> speaking;
    std::function<void()> stopSpeech;
  };

  NativeAppMenu(QtMainExecutor& executor, NativeStore& store, QWidget& settingsWindow, Delegate delegate);
  ~NativeAppMenu();
  NativeAppMenu(const NativeAppMenu&) = delete;
  NativeAppMenu& operator=(const NativeAppMenu&) = delete;

  // Gives `window` the menu's shortcuts (Ctrl+1, Ctrl+Comma, Ctrl+Q).
  void installShortcuts(QWidget& window);

  void updateQuickPanel();
  // What either tray button does.
  void toggleQuickPanel();
  void openSettings();
  void showSettings();
  void settingsDidHide();
  void showReview();

  NativeQuickPanelController& quickPanel() { return *quickPanel_; }
  NativeQuickPanelFlow& flow() { return *flow_; }
  NativeAppTray& tray() { return *tray_; }
  QWidget* reviewWindow() const;
  QWidget* permissionGuide() const;
  // The permission guide for a kind ("screen", "microphone",
  // "accessibility"; any other word shows nothing), one window reused and
  // filled for the kind; `resumeRecording` also schedules recording once
  // the capture check passes.
  void showPermissionGuide(std::string_view kind, bool resumeRecording);

 private:

  QtMainExecutor& executor_;
  NativeStore& store_;
  QPointer<QWidget> settingsWindow_;
  Delegate delegate_;
  std::unique_ptr<NativeQuickPanelController> quickPanel_;
  std::unique_ptr<NativeQuickPanelFlow> flow_;
  std::unique_ptr<NativeAppTray> tray_;
  std::unique_ptr<NativeReviewWindow> reviewWindow_;
  std::unique_ptr<NativeStoreSheets> guideStore_;
  std::unique_ptr<NativePermissionGuideWindow> permissionGuide_;
  std::vector<ObserverSubscription> quickPanelSubscriptions_;
  bool updatePosted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kw
