#include "ui/design/BrannockShape.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace kw {

namespace {

// The continuous corner: three cubic curves per corner, given as distances
// from the corner's vertex along the two edges, in radii. The curvature
// starts gently 1.53 radii before the vertex instead of jumping to 1/r as a
// circular arc does.
constexpr qreal kReach = 1.52866483;

struct CornerCurve {
  QPointF c1, c2, end;
};
constexpr CornerCurve kCorner[3] = {
    {{1.08849296, 0.0}, {0.86840694, 0.0}, {0.66993427, 0.06549600}},
    {{0.37282392, 0.10166201}, {0.10166201, 0.37282392}, {0.06549600, 0.66993427}},
    {{0.0, 0.86840694}, {0.0, 1.08849296}, {0.0, kReach}},
};

}  // namespace

BrannockShape::BrannockShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &BrannockShape::shapeChanged, this, [this] { update(); });
}

template <typename T>
void BrannockShape::assign(T& field, const T& value) {
  if (field == value) return;
  field = value;
  Q_EMIT shapeChanged();
}

void BrannockShape::setRadius(qreal radius) { assign(radius_, radius); }
void BrannockShape::setCapsule(bool capsule) { assign(capsule_, capsule); }
void BrannockShape::setFillColor(const QColor& color) { assign(fill_, color); }
void BrannockShape::setGradientTop(const QColor& color) { assign(top_, color); }
void BrannockShape::setGradientBottom(const QColor& color) { assign(bottom_, color); }
void BrannockShape::setStrokeColor(const QColor& color) { assign(stroke_, color); }
void BrannockShape::setStrokeWidth(qreal width) { assign(strokeWidth_, width); }
void BrannockShape::setStrokeAlignment(StrokeAlignment alignment) { assign(alignment_, alignment); }
void BrannockShape::setBleed(qreal bleed) { assign(bleed_, bleed); }

QPainterPath BrannockShape::outline(const QRectF& rect, qreal radius, bool capsule) {
  QPainterPath path;
  if (rect.width() <= 0 || rect.height() <= 0) return path;
  const qreal shortest = std::min(rect.width(), rect.height());
  if (capsule) {
    path.addRoundedRect(rect, shortest / 2, shortest / 2);
    return path;
  }
  // A corner may take at most half the shorter side.
  const qreal r = std::clamp(radius, 0.0, shortest / 2 / kReach);
  if (r <= 0) {
    path.addRect(rect);
    return path;
  }
  // Each corner as a vertex and the two directions pointing from it along
  // its incoming and outgoing edges (clockwise from the top left).
  struct Corner {
    QPointF vertex, in, out;
  };
  const Corner corners[4] = {
      {rect.topRight(), {-1, 0}, {0, 1}},
      {rect.bottomRight(), {0, -1}, {-1, 0}},
      {rect.bottomLeft(), {1, 0}, {0, -1}},
      {rect.topLeft(), {0, 1}, {1, 0}},
  };
  auto at = [r](const Corner& c, QPointF p) { return c.vertex + c.in * (p.x() * r) + c.out * (p.y() * r); };
  path.moveTo(rect.left() + kReach * r, rect.top());
  for (const Corner& c : corners) {
    path.lineTo(at(c, {kReach, 0}));
    for (const CornerCurve& curve : kCorner) path.cubicTo(at(c, curve.c1), at(c, curve.c2), at(c, curve.end));
  }
  path.closeSubpath();
  return path;
}

void BrannockShape::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QRectF bounds = QRectF(0, 0, width(), height()).adjusted(bleed_, bleed_, -bleed_, -bleed_);
  const QPainterPath shape = outline(bounds, radius_, capsule_);
  if (top_.isValid() && bottom_.isValid()) {
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, top_);
    gradient.setColorAt(1, bottom_);
    painter->fillPath(shape, gradient);
  } else if (fill_.alpha() > 0) {
    painter->fillPath(shape, fill_);
  }
  if (strokeWidth_ <= 0 || stroke_.alpha() == 0) return;
  QPen pen(stroke_, strokeWidth_);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(pen);
  if (alignment_ == Centred) {
    painter->drawPath(shape);
    return;
  }
  // Inside: the same shape inset by half the line, its corners shrunk by as
  // much, so the line stays within the bounds.
  const qreal half = strokeWidth_ / 2;
  painter->drawPath(outline(bounds.adjusted(half, half, -half, -half), std::max(0.0, radius_ - half), capsule_));
}

}  // namespace kw
