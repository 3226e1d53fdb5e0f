#include "app/kelwick/NativeWorkbenchWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "app/shell/NativeWorkbenchFrame.h"
#include "store/navigation/NativeWorkbenchNavigation.h"

NativeWorkbenchWindow::NativeWorkbenchWindow() : QWidget(nullptr, Qt::Window) {
  // Compositions are seen on their way to any widget of the window.
  qApp->installEventFilter(this);
}

bool NativeWorkbenchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::InputMethod) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) {
      composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool NativeWorkbenchWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool modal = QApplication::activeModalWidget() != nullptr;
      const bool alive = navigation != nullptr;
      const std::size_t depth = alive ? navigation->detailPath().get().size() : 0;
      const bool busy = alive && navigation->detailBusy().get();
      using Action = kw::NativeEscapeRule::Action;
      const Action action =
          kw::NativeEscapeRule::decide(key->key() == Qt::Key_Escape, modal, composing_, alive, depth, busy);
      if (action == Action::pass) break;
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
      }
      if (action == Action::back) navigation->backDetail();
      if (action == Action::close) navigation->setDetailPath({});
      return true;
    }
    case QEvent::Move:
    case QEvent::Resize:
      if (onMoveOrResize) onMoveOrResize();
      break;
    case QEvent::Close:
      if (onClose) onClose();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

NativeTitledWindow::NativeTitledWindow() : QWidget(nullptr, Qt::Window) {}

void NativeTitledWindow::closeEvent(QCloseEvent* event) {
  if (onClose) onClose();
  QWidget::closeEvent(event);
}
