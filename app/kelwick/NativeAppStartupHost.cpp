#include "app/kelwick/NativeAppStartupHost.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QWidget>
#include <exception>
#include <functional>

#include "support/files/AtomicWrite.h"

namespace kw {

namespace {

QWidget* widgetOf(NativeStartupSmokeHost::Window window) {
  return const_cast<QWidget*>(static_cast<const QWidget*>(window));
}

// The first item under the window's Qt Quick content, depth first, that
// `matches`.
QQuickItem* findItem(QWidget* window, const std::function<bool(QQuickItem*)>& matches) {
  const std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
    if (matches(item)) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = search(child)) return found;
    }
    return nullptr;
  };
  for (QQuickWidget* content : window->findChildren<QQuickWidget*>()) {
    if (QQuickItem* root = content->rootObject()) {
      if (QQuickItem* found = search(root)) return found;
    }
  }
  return nullptr;
}

QString accessibleName(QQuickItem* item) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  return accessible ? accessible->text(QAccessible::Name) : QString();
}

}  // namespace

NativeAppStartupHost::NativeAppStartupHost(NativeAppDelegate& delegate) : shared_(delegate) {}

std::optional<std::string> NativeAppStartupHost::bundleIdentifier() const { return shared_.bundleIdentifier(); }

void NativeAppStartupHost::enableAccessibility() {
  wasActive_ = QAccessible::isActive();
  QAccessible::setActive(true);
}

void NativeAppStartupHost::restoreAccessibility() { QAccessible::setActive(wasActive_); }

std::vector<NativeStartupSmokeHost::Window> NativeAppStartupHost::shownWindows() {
  std::vector<Window> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->findChild<QQuickWidget*>() == nullptr) continue;
    QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    windows.push_back(window);
  }
  return windows;
}

bool NativeAppStartupHost::contains(Window window, Key key, const std::string& value) {
  const QString wanted = QString::fromStdString(value);
  return findItem(widgetOf(window), [&](QQuickItem* item) {
           if (!item->isVisible()) return false;
           return key == Key::identifier ? item->objectName() == wanted : accessibleName(item) == wanted;
         }) != nullptr;
}

std::optional<std::string> NativeAppStartupHost::snapshot(Window window, const std::filesystem::path& file) {
  const auto png = NativeAppSelfCheckHost::picture(*widgetOf(window));
  if (!png) return "mas_smoke_snapshot_failed";
  try {
    atomicWrite(file, *png);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

bool NativeAppStartupHost::press(Window window, const std::string& identifier) {
  const QString wanted = QString::fromStdString(identifier);
  QQuickItem* item = findItem(widgetOf(window), [&](QQuickItem* each) { return each->objectName() == wanted; });
  QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
  if (actions == nullptr || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

void NativeAppStartupHost::terminate() { shared_.terminate(); }

}  // namespace kw
