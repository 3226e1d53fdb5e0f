#include "ui/surface/NativeActionButton.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/design/BrannockTokens.h"
#include "ui/surface/SurfacePainting.h"

namespace kw {

NativeActionButton::NativeActionButton(QWidget* parent) : QAbstractButton(parent) {
  tint_ = SurfacePainting::color(BrannockTheme::ink());
  setFont(SurfacePainting::font(13));
  setMouseTracking(false);
  refreshCursor();
}

void NativeActionButton::setTint(const QColor& tint) {
  tint_ = tint;
  update();
}

void NativeActionButton::setIconName(std::string name) {
  iconName_ = std::move(name);
  update();
}

QSize NativeActionButton::sizeHint() const {
  const QFontMetrics metrics(font());
  int width = metrics.horizontalAdvance(text()) + 24;
  if (SurfacePainting::hasIcon(iconName_)) width += static_cast<int>(iconPoints_) + 6;
  return {std::max(width, 44), 44};
}

void NativeActionButton::refreshCursor() {
  if (isEnabled()) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void NativeActionButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void NativeActionButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void NativeActionButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) refreshCursor();
  QAbstractButton::changeEvent(event);
}

void NativeActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawButton(painter);
}

void NativeActionButton::drawButton(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(painter.opacity() * opacity_);
  if (fill_.isValid()) {
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), fillRadius_, fillRadius_);
    painter.fillPath(background, fill_);
  }
  double alpha = 0;
  if (isEnabled() && interactionPressed()) {
    alpha = 0.08;
  } else if (isEnabled() && hovered_) {
    alpha = 0.035;
  }
  if (alpha > 0) {
    QPainterPath wash;
    wash.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    painter.fillPath(wash, SurfacePainting::color(BrannockTheme::ink(), alpha));
  }
  drawContent(painter);
}

void NativeActionButton::drawContent(QPainter& painter) {
  const double opacity = isEnabled() ? 1 : 0.45;
  painter.save();
  painter.setOpacity(painter.opacity() * opacity);
  const QRectF area = QRectF(rect()).adjusted(8, 0, -8, 0);
  const QPixmap image = SurfacePainting::icon(iconName_, tint_, iconPoints_, devicePixelRatioF());
  const QFontMetricsF metrics(font());
  const double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
  const double gap = (!image.isNull() && textWidth > 0) ? 6 : 0;
  const double iconWidth = image.isNull() ? 0 : iconPoints_;
  const double contentWidth = std::min(area.width(), iconWidth + gap + textWidth);
  double x = area.left();
  if (alignment_ & Qt::AlignHCenter) {
    x = area.center().x() - contentWidth / 2;
  } else if (alignment_ & Qt::AlignRight) {
    x = area.right() - contentWidth;
  }
  if (!image.isNull()) {
    painter.drawPixmap(QPointF(x, area.center().y() - iconPoints_ / 2), image);
    x += iconWidth + gap;
  }
  if (textWidth > 0) {
    painter.setFont(font());
    painter.setPen(titleColor_.isValid() ? titleColor_ : tint_);
    const QRectF box(x, area.top(), std::max(0.0, area.right() - x), area.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideNone, box.width()));
  }
  painter.restore();
}

NativePetControlButton::NativePetControlButton(QWidget* parent) : NativeActionButton(parent) {}

void NativePetControlButton::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  if (onMouseDown) onMouseDown();
  NativeActionButton::mousePressEvent(event);
}

void NativePetControlButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double inset = BrannockSpace::xs();
  const double radius = BrannockRadius::control();
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
  painter.save();
  painter.setClipPath(clip);
  drawButton(painter);
  painter.restore();
}

NativeVoiceButton::NativeVoiceButton(QWidget* parent) : NativePetControlButton(parent) {}

void NativeVoiceButton::setPressed(bool pressed) {
  pressed_ = pressed;
  update();
  if (onPress) onPress(pressed);
}

void NativeVoiceButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (!isEnabled() || pressed_) return;
  setPressed(true);
}

void NativeVoiceButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!pressed_) return;
  setPressed(false);
}

void NativeVoiceButton::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

bool NativeVoiceButton::accessibilityPerformPress() {
  if (!isEnabled()) return false;
  setPressed(!pressed_);
  return true;
}

void NativeVoiceButton::paintEvent(QPaintEvent* event) {
  NativePetControlButton::paintEvent(event);
  if (SurfacePainting::hasIcon(iconName()) || text().isEmpty()) return;
  // The hotkey's glyph sits in a key-cap outline.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor stroke = tint().isValid() ? tint() : palette().color(QPalette::WindowText);
  stroke.setAlphaF(stroke.alphaF() * 0.58f);
  painter.setPen(QPen(stroke, 1));
  const QRectF cap(width() / 2.0 - 15, height() / 2.0 - 11, 30, 22);
  painter.drawRoundedRect(cap, 6, 6);
}

NativePetCapsule::NativePetCapsule(QWidget* parent) : QWidget(parent) {
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(SurfacePainting::color(BrannockTheme::pressed()));
  shadow->setBlurRadius(BrannockSpace::s() * 2);
  shadow->setOffset(0, 2);
  setGraphicsEffect(shadow);
}

void NativePetCapsule::setOpacity(double opacity) {
  opacity_ = opacity;
  if (auto* shadow = static_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
    shadow->setColor(SurfacePainting::color(BrannockTheme::pressed(), opacity));
  }
  update();
}

void NativePetCapsule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(opacity_);
  painter.setRenderHint(QPainter::Antialiasing);
  const double pixel = 1.0 / devicePixelRatioF();
  const QRectF body = QRectF(rect()).adjusted(pixel / 2, pixel / 2, -pixel / 2, -pixel / 2);
  const double radius = height() / 2.0;
  QLinearGradient fill(body.topLeft(), body.bottomLeft());
  fill.setColorAt(0, SurfacePainting::color(BrannockTheme::bubbleFillTop()));
  fill.setColorAt(1, SurfacePainting::color(BrannockTheme::bubbleFillBottom()));
  QPainterPath path;
  path.addRoundedRect(body, radius, radius);
  painter.fillPath(path, fill);
  painter.setPen(QPen(SurfacePainting::color(BrannockTheme::bubbleBorder()), pixel));
  painter.drawPath(path);
}

}  // namespace kw
