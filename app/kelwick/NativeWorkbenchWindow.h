#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace kw {
class NativeWorkbenchNavigation;

// Keeps a window's frame, decorations included, inside the work area of its
// screen each time it is shown. The window manager frames a window only
// after it is mapped, so the size of its title bar and borders is known
// only then: the window looks at its moves and resizes after each showing
// until the frame is known, and then moves and, if it must, shrinks the
// window once. A window dragged partly off the screen afterwards stays
// where the user put it.
class WorkAreaFit {
 public:
  void observe(QWidget& window, const QEvent& event);

 private:
  bool pending_ = false;
};

// The workbench: an ordinary window whose only behaviour of its own is
// Escape, which steps back through the detail pages while nothing else
// (a dialog, an input-method composition) wants the key. It reports its
// moves, resizes and closing to its owner.
class NativeWorkbenchWindow final : public QWidget {
 public:
  NativeWorkbenchWindow();

  // Not owned; the store keeps it for the process's life.
  kw::NativeWorkbenchNavigation* navigation = nullptr;
  // The window's content fills it, edge to edge; the window owns it.
  void setContent(QWidget* content);
  std::function<void()> onMoveOrResize;
  std::function<void()> onClose;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A widget of this window holds input-method text not yet committed.
  bool composing_ = false;
  kw::WorkAreaFit fit_;
};

// A plain window with a title and one content widget (the settings window).
class NativeTitledWindow final : public QWidget {
 public:
  NativeTitledWindow();
  // The window's content fills it, edge to edge; the window owns it.
  void setContent(QWidget* content);
  // The content made when the window is first shown: a window most sessions
  // never open keeps no view (nor its engine's threads) until then.
  void setContent(std::function<QWidget*()> make);
  std::function<void()> onClose;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  kw::WorkAreaFit fit_;
  std::function<QWidget*()> makeContent_;
};

}  // namespace kw
