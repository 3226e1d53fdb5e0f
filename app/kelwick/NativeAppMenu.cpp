#include "app/kelwick/NativeAppMenu.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>

#include "app/kelwick/NativeAppTray.h"
#include "app/kelwick/NativeReviewWindow.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "app/firstrun/NativePermissionGuideKind.h"
#include "store/NativeStore.h"
#include "support/localization/Localization.h"
#include "ui/firstrun/NativePermissionGuideWindow.h"
#include "ui/firstrun/NativeStoreSheets.h"
#include "ui/qt/QtMainExecutor.h"
#include "ui/surface/NativeQuickPanelController.h"

namespace kw {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QRect qtRect(const NativeRect& rect) {
  return QRect(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
               static_cast<int>(rect.height));
}

void bringForward(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

NativeAppMenu::NativeAppMenu(QtMainExecutor& executor, NativeStore& store, QWidget& settingsWindow, Delegate delegate)
    : executor_(executor), store_(store), settingsWindow_(&settingsWindow), delegate_(std::move(delegate)) {
  quickPanel_ = std::make_unique<NativeQuickPanelController>(
      [this](NativeQuickPanelSetting setting, bool value) { flow_->setSetting(setting, value); },
      [this](NativeQuickPanelAction action) { flow_->perform(action); });
  // A click on the tray icon while the panel is up closes the panel and
  // must not reach the icon again, which would open it at once.
  quickPanel_->popup()->setAttribute(Qt::WA_NoMouseReplay);

  NativeQuickPanelFlow::Hooks hooks;
  hooks.connected = [this] { return store_.isConnected.get(); };
  hooks.settings = [this] { return store_.settings.get(); };
  hooks.permissions = [this] {
    const JSONValue* permissions = store_.snapshot.get().find("permissions");
    return permissions != nullptr ? *permissions : JSONValue();
  };
  hooks.stageDeviceLabel = [this] { return store_.stageDeviceLabel(); };
  hooks.quiet = [this] { return store_.quietState().get(); };
  hooks.patchSettings = [this](JSONValue::Object patch) { return store_.patchSettings(std::move(patch)); };
  hooks.refresh = [this] { return store_.refresh(true); };
  hooks.toggleManualQuiet = [this] { return store_.toggleManualQuiet(); };
  hooks.settingsNavigation = &store_.navigation.settings();
  hooks.openSettingsWindow = [this] {
    if (store_.navigation.onOpenSettings) store_.navigation.onOpenSettings();
  };
  hooks.stopping = [this] { return delegate_.stopping(); };
  hooks.speaking = [this] { return delegate_.speaking && delegate_.speaking(); };
  hooks.requestedPetVisible = [this] { return delegate_.requestedPetVisible(); };
  hooks.presentPet = [this](bool visible) { delegate_.presentPet(visible); };
  hooks.showWorkspace = [this] { delegate_.showWorkspace(); };
  hooks.stopSpeech = [this] {
    if (delegate_.stopSpeech) delegate_.stopSpeech();
  };
  hooks.quit = [this] { delegate_.quit(); };
  hooks.showPermissionGuide = [this] { showPermissionGuide("screen", true); };
  hooks.showUpdate = [this](const NativeQuickPanelFlow::Update& update) {
    quickPanel_->update(update.settings, update.permissions, update.brannockVisible, update.stageDeviceLabel,
                        update.speaking, update.quiet, update.enabled);
  };
  hooks.togglePanel = [this] {
    const NativeRect icon = {static_cast<double>(tray_->geometry().x()), static_cast<double>(tray_->geometry().y()),
                             static_cast<double>(tray_->geometry().width()),
                             static_cast<double>(tray_->geometry().height())};
    const QPoint pointer = QCursor::pos();
    quickPanel_->toggleAt(
        qtRect(quickPanelAnchor(icon, {static_cast<double>(pointer.x()), static_cast<double>(pointer.y())})));
    return quickPanel_->isShown();
  };
  flow_ = std::make_unique<NativeQuickPanelFlow>(executor_, std::move(hooks));

  store_.navigation.onOpenSettings = [this] { showSettings(); };
  // "Review move-in setup" and the like: the workbench, which presents the
  // move-in again, comes forward.
  store_.navigation.onRequestOnboarding = [this] { delegate_.showWorkspace(); };
  installShortcuts(settingsWindow);

  tray_ = std::make_unique<NativeAppTray>();
  tray_->onClick = [this] { toggleQuickPanel(); };

  // Store changes reach the panel once per turn of the event loop, after
  // the change: the store announces them before they happen.
  quickPanelSubscriptions_.push_back(store_.onWillChange([this, alive = std::weak_ptr<bool>(alive_)] {
    if (updatePosted_) return;
    updatePosted_ = true;
    executor_.post([this, alive] {
      if (alive.expired()) return;
      updatePosted_ = false;
      updateQuickPanel();
    });
  }));
  updateQuickPanel();
}

NativeAppMenu::~NativeAppMenu() {
  *alive_ = false;
  alive_.reset();
  quickPanelSubscriptions_.clear();
  if (store_.navigation.onOpenSettings) store_.navigation.onOpenSettings = nullptr;
  store_.navigation.onRequestOnboarding = nullptr;
}

void NativeAppMenu::installShortcuts(QWidget& window) {
  for (const NativeMenuItem& item : nativeMenuItems()) {
    auto* action = new QAction(qs(L(item.title)), &window);
    action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [this, command = item.command] {
      switch (command) {
        case NativeMenuCommand::openWorkspace:
          delegate_.showWorkspace();
          return;
        case NativeMenuCommand::openSettings:
          openSettings();
          return;
        case NativeMenuCommand::quit:
          delegate_.quit();
          return;
      }
    });
    window.addAction(action);
  }
}

void NativeAppMenu::updateQuickPanel() { flow_->update(); }

void NativeAppMenu::toggleQuickPanel() { flow_->toggle(); }

void NativeAppMenu::openSettings() { flow_->openSettings(); }

void NativeAppMenu::showSettings() {
  if (!settingsWindow_) return;
  bringForward(*settingsWindow_);
  if (settingsWindow_->isVisible()) store_.setChatSurface("settings", true);
}

void NativeAppMenu::settingsDidHide() { store_.setChatSurface("settings", false); }

void NativeAppMenu::showReview() {
  if (!reviewWindow_) {
    reviewWindow_ = std::make_unique<NativeReviewWindow>(store_, executor_, store_.profileRoot, [this] {
      store_.reviewOpenRevision.set(store_.reviewOpenRevision.get() + 1);
    });
    installShortcuts(*reviewWindow_);
  }
  store_.reviewOpenRevision.set(store_.reviewOpenRevision.get() + 1);
  reviewWindow_->setWindowTitle(qs(L("回顾")));
  bringForward(*reviewWindow_);
}

void NativeAppMenu::showPermissionGuide(std::string_view kind, bool resumeRecording) {
  const std::optional<NativePermissionGuideKind> guideKind = NativePermissionGuideKinds::fromRawValue(kind);
  if (!guideKind) return;
  if (!permissionGuide_) {
    guideStore_ = std::make_unique<NativeStoreSheets>(store_);
    permissionGuide_ = std::make_unique<NativePermissionGuideWindow>(*guideStore_, executor_);
    permissionGuide_->onWindowCreated = [this](QWidget& window) { installShortcuts(window); };
  }
  permissionGuide_->show(*guideKind, resumeRecording);
}

QWidget* NativeAppMenu::reviewWindow() const { return reviewWindow_.get(); }

QWidget* NativeAppMenu::permissionGuide() const { return permissionGuide_ ? permissionGuide_->window() : nullptr; }

}  // namespace kw
