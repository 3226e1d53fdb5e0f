#include "ui/pet/PetWindow.h"

namespace kw {

PetWindow::PetWindow(QWidget* content)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
  // A 32-bit visual: the window's own pixels carry the frame's alpha.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (content != nullptr) setContent(content);
}

void PetWindow::setContent(QWidget* content) {
  content_ = content;
  content_->setParent(this);
  content_->setGeometry(rect());
}

void PetWindow::resizeEvent(QResizeEvent* event) {
  if (content_ != nullptr) content_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

}  // namespace kw
