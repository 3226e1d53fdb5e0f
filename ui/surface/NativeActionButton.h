#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>
#include <string>

namespace kw {

// The surface's borderless button: a soft rounded wash while hovered or
// pressed, then its icon and title in the tint colour. The quick panel, the
// reply chips and the character's capsule all use it.
class NativeActionButton : public QAbstractButton {
 public:
  explicit NativeActionButton(QWidget* parent = nullptr);

  bool hovered() const { return hovered_; }
  // Pressed for drawing: the button is held down.
  virtual bool interactionPressed() const { return isDown(); }

  void setTint(const QColor& tint);
  const QColor& tint() const { return tint_; }
  // An icon from resources/icons by name; empty for none.
  void setIconName(std::string name);
  const std::string& iconName() const { return iconName_; }
  void setIconSize(double points) {
    iconPoints_ = points;
    update();
  }
  void setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
  }
  // Text drawn in its own colour and font instead of the tint and font.
  void setTitleColor(const QColor& color) {
    titleColor_ = color;
    update();
  }
  // A filled rounded background under everything else (a prominent button).
  void setFill(const QColor& fill, double radius) {
    fill_ = fill;
    fillRadius_ = radius;
    update();
  }
  // The whole button's opacity (a chip fading in).
  void setOpacity(double opacity) {
    opacity_ = opacity;
    update();
  }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The wash, then the content.
  void drawButton(QPainter& painter);
  void drawContent(QPainter& painter);

 private:
  void refreshCursor();

  bool hovered_ = false;
  QColor tint_;
  QColor titleColor_;
  std::string iconName_;
  double iconPoints_ = 15;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  double opacity_ = 1;
  QColor fill_;
  double fillRadius_ = 0;
};

// A button of the character's capsule: reports the start of a press and
// draws clipped to its rounded inner square.
class NativePetControlButton : public NativeActionButton {
 public:
  explicit NativePetControlButton(QWidget* parent = nullptr);
  std::function<void()> onMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// Hold to talk: a press and a release instead of a click.
class NativeVoiceButton : public NativePetControlButton {
 public:
  explicit NativeVoiceButton(QWidget* parent = nullptr);
  std::function<void(bool pressed)> onPress;

  bool pressed() const { return pressed_; }
  bool interactionPressed() const override { return pressed_; }
  // The accessibility press toggles; answers whether the button is enabled.
  bool accessibilityPerformPress();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setPressed(bool pressed);
  bool pressed_ = false;
};

// The rounded bar that holds the character's three buttons, and the body of
// each reply chip: a vertical fill gradient, a hairline border and a soft
// shadow.
class NativePetCapsule : public QWidget {
 public:
  explicit NativePetCapsule(QWidget* parent = nullptr);
  // The capsule's opacity, shadow included (a chip fading in).
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double opacity_ = 1;
};

}  // namespace kw
