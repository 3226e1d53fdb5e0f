#include "app/kelwick/NativeAppStartupHost.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QMetaType>
#include <QQmlEngine>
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

// The item's accessible interface. Without a desktop accessibility bridge
// turning accessibility on does not reach the controls, which then have
// none: creating the item's attached Accessible gives it one, as the
// bridge's activation would.
QAccessibleInterface* accessibleOf(QQuickItem* item) {
  if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item)) return accessible;
  static const QMetaObject* const attached = QMetaType::fromName("QQuickAccessibleAttached*").metaObject();
  if (attached == nullptr) return nullptr;
  qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, attached), true);
  return QAccessible::queryAccessibleInterface(item);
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
  QAccessibleInterface* accessible = item ? accessibleOf(item) : nullptr;
  QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
  if (actions == nullptr || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

void NativeAppStartupHost::terminate() { shared_.terminate(); }

}  // namespace kw
