#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace kw {

// The empty top band of the workbench, which behaves as a title bar: a
// press hands the window to the window manager to move it, and a double
// click does what the desktop's title-bar setting says. The window manager
// takes the pointer when a move starts, so the second press of a double
// click is recognised here by its time and place, not by Qt's double-click
// event (which may never come).
class WorkbenchDragBand : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit WorkbenchDragBand(QQuickItem* parent = nullptr);

  // The top-level window the band moves (the widget's, for a QQuickWidget).
  QWindow* hostWindow() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void doubleClick();

  QElapsedTimer lastPress_;
  QPointF lastPressAt_;
  bool armed_ = false;
};

}  // namespace kw
