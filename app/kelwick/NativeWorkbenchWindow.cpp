#include "app/kelwick/NativeWorkbenchWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/shell/NativeWorkbenchFrame.h"
#include "store/navigation/NativeWorkbenchNavigation.h"

namespace kw {
void WorkAreaFit::observe(QWidget& window, const QEvent& event) {
  if (event.type() == QEvent::Show) pending_ = true;
  if (event.type() == QEvent::Hide) pending_ = false;
  if (!pending_ || (event.type() != QEvent::Show && event.type() != QEvent::Move && event.type() != QEvent::Resize)) {
    return;
  }
  const QScreen* screen = window.screen();
  const QRect frame = window.frameGeometry();
  const QSize margins = frame.size() - window.size();
  // Not framed yet (or by no window manager at all: then nothing but the
  // content needs room, which its placement already gave it).
  if (screen == nullptr || (margins.width() <= 0 && margins.height() <= 0)) return;
  pending_ = false;
  const QRect area = screen->availableGeometry();
  if (area.contains(frame)) return;
  const QSize content = window.size().boundedTo(area.size() - margins).expandedTo(window.minimumSize());
  const int width = content.width() + margins.width();
  const int height = content.height() + margins.height();
  const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.left() + area.width() - width));
  const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.top() + area.height() - height));
  window.resize(content);
  window.move(x, y);
}

NativeWorkbenchWindow::NativeWorkbenchWindow() : QWidget(nullptr, Qt::Window) {
  // Compositions are seen on their way to any widget of the window.
  qApp->installEventFilter(this);
}

void NativeWorkbenchWindow::setContent(QWidget* content) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(content);
  // Keys go to the content first; Escape comes back here when the content
  // leaves it.
  setFocusProxy(content);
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
  fit_.observe(*this, *event);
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

void NativeTitledWindow::setContent(QWidget* content) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(content);
  setFocusProxy(content);
}

void NativeTitledWindow::setContent(std::function<QWidget*()> make) { makeContent_ = std::move(make); }

bool NativeTitledWindow::event(QEvent* event) {
  if (event->type() == QEvent::Show && makeContent_) {
    QWidget* content = std::exchange(makeContent_, {})();
    setContent(content);
    content->show();
  }
  fit_.observe(*this, *event);
  return QWidget::event(event);
}

void NativeTitledWindow::closeEvent(QCloseEvent* event) {
  if (onClose) onClose();
  QWidget::closeEvent(event);
}

}  // namespace kw
