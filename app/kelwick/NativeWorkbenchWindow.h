#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace kw {
class NativeWorkbenchNavigation;
}

// The workbench: an ordinary window whose only behaviour of its own is
// Escape, which steps back through the detail pages while nothing else
// (a dialog, an input-method composition) wants the key. It reports its
// moves, resizes and closing to its owner.
class NativeWorkbenchWindow final : public QWidget {
 public:
  NativeWorkbenchWindow();

  // Not owned; the store keeps it for the process's life.
  kw::NativeWorkbenchNavigation* navigation = nullptr;
  std::function<void()> onMoveOrResize;
  std::function<void()> onClose;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A widget of this window holds input-method text not yet committed.
  bool composing_ = false;
};

// A plain window with a title (the settings window until its panes come).
class NativeTitledWindow final : public QWidget {
 public:
  NativeTitledWindow();
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
