#include "app/kelwick/NativeAppStageX11.h"

#include <QGuiApplication>
#include <QWidget>
#include <utility>

#include "app/kelwick/X11PanelOcclusion.h"
#include "app/kelwick/X11WindowState.h"
#include "platform/linux/X11PanelOcclusion.h"
#include "platform/linux/X11WindowStates.h"

namespace kw {

namespace {

// Qt's own connection, or null when Qt is not on X11.
xcb_connection_t* toolkitConnection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

platform::X11WindowStates toolkitWindows() { return platform::X11WindowStates(toolkitConnection()); }

}  // namespace

void setInputPassThrough(QWidget* window, bool passThrough) {
  if (window == nullptr) return;
  toolkitWindows().setInputPassThrough(window->winId(), passThrough);
}

void setKeptAbove(QWidget* window, bool above) {
  if (window == nullptr) return;
  toolkitWindows().setKeptAbove(window->winId(), window->isVisible(), above);
}

std::map<QString, std::int64_t> randrDisplayIDs() {
  std::map<QString, std::int64_t> ids;
  for (const auto& [name, id] : toolkitWindows().displayIDs()) ids.emplace(QString::fromStdString(name), id);
  return ids;
}

const std::vector<std::string>& panelNetWmStates() {
  static const std::vector<std::string> states{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                               "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
  return states;
}

void addNetWmStates(QWidget* window, const std::vector<std::string>& states) {
  if (window == nullptr) return;
  toolkitWindows().addStates(window->winId(), window->isVisible(), states);
}

X11PanelOcclusion::X11PanelOcclusion(QWidget& panel, Executor& executor, std::function<void()> changed)
    : panel_(panel) {
  xcb_connection_t* toolkit = toolkitConnection();
  if (toolkit == nullptr) return;
  auto report = [&executor, alive = alive_.token(), changed = std::move(changed)] {
    executor.post([alive, changed] {
      if (alive && changed) changed();
    });
  };
  watch_ = std::make_unique<platform::X11PanelOcclusion>(platform::X11WindowStates(toolkit).ownWindows(), report);
  watch_->watch(panel_.winId());
}

X11PanelOcclusion::~X11PanelOcclusion() = default;

bool X11PanelOcclusion::occluded() const {
  if (!watch_) return false;
  // Qt may have made the panel's window anew.
  watch_->watch(panel_.winId());
  return watch_->occluded();
}

}  // namespace kw
