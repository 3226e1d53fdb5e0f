#include "app/kelwick/NativeAppPerformanceHost.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWidget>
#include <QWindow>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppMenu.h"
#include "app/kelwick/NativeAppTray.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "store/NativeStore.h"
#include "ui/pet/PetWindow.h"
#include "ui/workbench/WorkbenchPageHost.h"

namespace kw {

namespace {

QQuickWidget* quickContent(QWidget* window) { return window ? window->findChild<QQuickWidget*>() : nullptr; }

std::optional<NativePerformanceHost::Size> sizeOf(const QWidget* widget) {
  if (widget == nullptr) return std::nullopt;
  return NativePerformanceHost::Size{static_cast<double>(widget->width()), static_cast<double>(widget->height())};
}

// Lays out now what waits for the next turn of the event loop: the widget
// layouts, then the Qt Quick polish that applies bindings' geometry.
void layoutNow(QWidget* window) {
  if (window == nullptr) return;
  QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
  if (QQuickWidget* quick = quickContent(window)) {
    if (QQuickItem* root = quick->rootObject()) root->polish();
  }
}

}  // namespace

NativeAppPerformanceHost::NativeAppPerformanceHost(NativeAppDelegate& delegate)
    : delegate_(delegate), shared_(delegate) {}

double NativeAppPerformanceHost::uptime() const { return shared_.uptime(); }
NativePetRendering& NativeAppPerformanceHost::renderer() { return shared_.renderer(); }
bool NativeAppPerformanceHost::isConnected() const { return shared_.isConnected(); }
std::optional<std::string> NativeAppPerformanceHost::storeError() const { return shared_.storeError(); }
std::int64_t NativeAppPerformanceHost::dataGeneration() const { return delegate_.store_->dataGeneration().get(); }
JSONValue NativeAppPerformanceHost::snapshot() const { return delegate_.store_->snapshot.get(); }
bool NativeAppPerformanceHost::settingsVisible() const { return delegate_.store_->settingsVisible.get(); }
std::string NativeAppPerformanceHost::workbenchTab() const { return shared_.workbenchTab(); }
std::string NativeAppPerformanceHost::settingsPane() const {
  return std::string(rawValue(delegate_.store_->navigation.settings().selectedPane().get()));
}

bool NativeAppPerformanceHost::petVisible() const { return shared_.petVisible(); }
bool NativeAppPerformanceHost::workspaceVisible() const { return shared_.workspaceVisible(); }
bool NativeAppPerformanceHost::settingsWindowVisible() const {
  return delegate_.settingsWindow_ && delegate_.settingsWindow_->isVisible();
}
bool NativeAppPerformanceHost::trayVisible() const { return delegate_.menu_ && delegate_.menu_->tray().shown(); }

std::optional<NativePerformanceHost::Size> NativeAppPerformanceHost::petContentSize() const {
  return sizeOf(delegate_.pet_.get());
}
std::optional<NativePerformanceHost::Size> NativeAppPerformanceHost::workspaceContentSize() const {
  return sizeOf(quickContent(delegate_.workspace_.get()));
}
void NativeAppPerformanceHost::setPetContentSize(Size size) {
  if (delegate_.pet_) delegate_.pet_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
}
void NativeAppPerformanceHost::setWorkspaceContentSize(Size size) {
  // The content fills the window edge to edge.
  if (delegate_.workspace_) delegate_.workspace_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
}

const void* NativeAppPerformanceHost::workspaceWindow() const {
  return delegate_.workspace_ ? delegate_.workspace_->windowHandle() : nullptr;
}

std::optional<NativePerformanceHost::Pages> NativeAppPerformanceHost::workbenchPages() const {
  QQuickWidget* quick = quickContent(delegate_.workspace_.get());
  QQuickItem* root = quick ? quick->rootObject() : nullptr;
  auto* host = root ? root->findChild<WorkbenchPageHost*>() : nullptr;
  if (host == nullptr) return std::nullopt;
  Pages pages;
  for (const char* tab : {"todo", "brannock", "review"}) {
    if (QQuickItem* page = host->page(QString::fromLatin1(tab))) {
      pages.shownInWindow[tab] = page->isVisible() && page->window() == quick->quickWindow() &&
                                 quick->window() == delegate_.workspace_.get();
    }
  }
  for (const QQuickItem* child : host->childItems()) {
    if (child->isVisible()) pages.visibleCount += 1;
  }
  return pages;
}

bool NativeAppPerformanceHost::clickWorkspace(NativePoint point) { return shared_.clickWorkspace(point); }
void NativeAppPerformanceHost::layoutWorkspace() { shared_.layoutWorkspace(); }
void NativeAppPerformanceHost::layoutSettings() { layoutNow(delegate_.settingsWindow_.get()); }
void NativeAppPerformanceHost::hideSettings() { shared_.closeSettings(); }

void NativeAppPerformanceHost::raiseWorkspace() {
  if (!delegate_.workspace_) return;
  delegate_.workspace_->raise();
  delegate_.workspace_->activateWindow();
}

void NativeAppPerformanceHost::setPetVisible(bool visible) { delegate_.presentPet(visible); }

}  // namespace kw
