#include "ui/firstrun/NativeFirstRunBubbleTail.h"

#include <QPainter>
#include <QPen>

namespace kw {

NativeFirstRunBubbleTail::NativeFirstRunBubbleTail(QQuickItem* parent) : BrannockShape(parent) {}

QPainterPath NativeFirstRunBubbleTail::path(const QRectF& rect) {
  QPainterPath path(rect.topLeft());
  path.lineTo(rect.center().x(), rect.bottom());
  path.lineTo(rect.topRight());
  return path;
}

void NativeFirstRunBubbleTail::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  const qreal inset = bleed();
  const QPainterPath shape = path(QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset));
  // Filling an open path closes it: the fill covers the whole triangle.
  if (fillColor().alpha() > 0) painter->fillPath(shape, fillColor());
  if (strokeWidth() <= 0 || strokeColor().alpha() == 0) return;
  QPen pen(strokeColor(), strokeWidth());
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::FlatCap);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(pen);
  painter->drawPath(shape);
}

}  // namespace kw
