#pragma once

#include <QWidget>

namespace kw {

// The window the character lives in: frameless, above other windows, kept
// off the task bar as a tool window, with an alpha channel so that only the
// character is seen where a compositing manager runs. Its one child fills
// it.
class PetWindow final : public QWidget {
 public:
  explicit PetWindow(QWidget* content = nullptr);

  // Makes `content` the window's child, filling it.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_ = nullptr;
};

}  // namespace kw
