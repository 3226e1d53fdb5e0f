#include "ui/workbench/WorkbenchDragBand.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QStyleHints>
#include <QWidget>
#include <QApplication>
#include <QWindow>

#include "ui/workbench/WorkbenchTitleBar.h"

namespace kw {

WorkbenchDragBand::WorkbenchDragBand(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
}

QWindow* WorkbenchDragBand::hostWindow() const {
  QQuickWindow* quick = window();
  if (quick == nullptr) return nullptr;
  // A QQuickWidget draws into an offscreen window; the window on screen is
  // the widget's.
  QWindow* rendered = QQuickRenderControl::renderWindowFor(quick);
  return rendered != nullptr ? rendered : quick;
}

void WorkbenchDragBand::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  const QPointF at = event->globalPosition();
  const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
  const bool second = armed_ && lastPress_.isValid() &&
                      lastPress_.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                      (at - lastPressAt_).manhattanLength() <= distance;
  if (second) {
    armed_ = false;
    dragging_ = false;
    doubleClick();
    return;
  }
  armed_ = true;
  dragging_ = true;
  lastPress_.start();
  lastPressAt_ = at;
}

void WorkbenchDragBand::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!dragging_) return;
  const int threshold = QGuiApplication::styleHints()->startDragDistance();
  if ((event->globalPosition() - lastPressAt_).manhattanLength() < threshold) return;
  // From here the window manager has the pointer until the button goes up.
  dragging_ = false;
  armed_ = false;
  if (QWindow* host = hostWindow()) host->startSystemMove();
}

void WorkbenchDragBand::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  dragging_ = false;
}

void WorkbenchDragBand::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press has already been taken as the double click.
  event->accept();
}

void WorkbenchDragBand::doubleClick() {
  QWindow* host = hostWindow();
  if (host == nullptr) return;
  // A widget window changes state through its widget, which keeps its own
  // record of the state.
  QWidget* widget = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == host) widget = top;
  }
  switch (workbenchDoubleClickAction(readWorkbenchTitleBarSetting())) {
    case WorkbenchTitleBarAction::minimize:
      widget != nullptr ? widget->showMinimized() : host->showMinimized();
      break;
    case WorkbenchTitleBarAction::none:
      break;
    case WorkbenchTitleBarAction::toggleMaximize: {
      const bool maximized = widget != nullptr ? widget->isMaximized() : bool(host->windowStates() & Qt::WindowMaximized);
      if (widget != nullptr) {
        maximized ? widget->showNormal() : widget->showMaximized();
      } else {
        maximized ? host->showNormal() : host->showMaximized();
      }
      break;
    }
  }
}

}  // namespace kw
