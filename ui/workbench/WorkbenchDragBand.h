#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace kw {

// The empty top band of the workbench, which behaves as a title bar: a
// press that drags hands the window to the window manager to move it, and a
// double click does what the desktop's title-bar setting says.
//
// The move starts once the pointer has gone the drag distance with the
// button down, not at the press itself: the window manager takes the pointer
// for a move, and a move begun at a quick click's press (the button already
// up when the window manager gets the request) would swallow the next press,
// the second half of a double click. The second press is recognised here by
// its time and place.
class WorkbenchDragBand : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit WorkbenchDragBand(QQuickItem* parent = nullptr);

  // The top-level window the band moves (the widget's, for a QQuickWidget).
  QWindow* hostWindow() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void doubleClick();

  QElapsedTimer lastPress_;
  QPointF lastPressAt_;
  bool armed_ = false;
  // The button went down here and the pointer has not yet dragged.
  bool dragging_ = false;
};

}  // namespace kw
