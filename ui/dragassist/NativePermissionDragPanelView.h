#pragma once

#include <QLabel>
#include <QPoint>
#include <QToolButton>
#include <QWidget>

#include "app/surface/NativePermissionDragAssistant.h"

namespace kw {

// The drag assistant's panel: a small floating window that does not take
// the focus, with a line asking the user to drag the program into the list
// above, a close button, and a row with the program's icon and name. A
// drag started anywhere on it but the close button is a file drag of the
// program itself; a drop that was taken ends the assistant's show.
class NativePermissionDragPanelView final : public QWidget, public NativePermissionDragPanel {
 public:
  explicit NativePermissionDragPanelView(NativePermissionDragAssistant& assistant);

  // ---- NativePermissionDragPanel (global coordinates, y up) ----
  NativeRect frame() const override;
  void setFrame(const NativeRect& frame) override;
  bool isVisible() const override { return QWidget::isVisible(); }
  void orderFront() override;
  void orderOut() override;

  // The end of a drag of the row: anything but no operation is a drop.
  void dragEnded(Qt::DropAction action);
  QToolButton* closeButton() const { return close_; }
  QString labelText() const { return label_->text(); }
  QString nameText() const { return name_->text(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void startDrag();

  NativePermissionDragAssistant& assistant_;
  QLabel* label_;
  QToolButton* close_;
  QLabel* icon_;
  QLabel* name_;
  QPoint pressedAt_;
  bool dragging_ = false;
};

}  // namespace kw
