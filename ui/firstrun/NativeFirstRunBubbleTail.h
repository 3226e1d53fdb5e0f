#pragma once

#include <QPainterPath>
#include <QtQml/qqmlregistration.h>

#include "ui/design/BrannockShape.h"

namespace kw {

// The speech bubble's tail, a design-system shape with its own path: in
// its rectangle (inside `bleed`), a line from the top-left corner to the
// middle of the bottom edge and on to the top-right corner, left open. The
// fill covers the triangle; the stroke, centred on the path, draws only the
// two slanted edges, so the tail's top edge can hide the bubble's border
// where the two meet.
class NativeFirstRunBubbleTail : public BrannockShape {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit NativeFirstRunBubbleTail(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  static QPainterPath path(const QRectF& rect);
};

}  // namespace kw
