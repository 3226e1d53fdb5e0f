#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kw {

// The one painted shape of the design system: a rectangle with continuous
// (squircle) corners, or a capsule, filled with one colour or a vertical
// gradient, and stroked inside its edge or centred on it. Every rounded
// surface and ring is one of these, so the software renderer draws them all
// alike and a pixel read finds the fill's colour.
class BrannockShape : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
  Q_PROPERTY(bool capsule READ capsule WRITE setCapsule NOTIFY shapeChanged)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY shapeChanged)
  // With both gradient colours valid the fill runs from the top colour at
  // the top edge to the bottom colour at the bottom edge.
  Q_PROPERTY(QColor gradientTop READ gradientTop WRITE setGradientTop NOTIFY shapeChanged)
  Q_PROPERTY(QColor gradientBottom READ gradientBottom WRITE setGradientBottom NOTIFY shapeChanged)
  Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY shapeChanged)
  Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY shapeChanged)
  Q_PROPERTY(StrokeAlignment strokeAlignment READ strokeAlignment WRITE setStrokeAlignment NOTIFY shapeChanged)
  // Room around the shape inside the item: a stroke centred on the edge
  // reaches outside the shape, and an item paints only within its bounds.
  // An item with `bleed` b is laid out b larger on every side.
  Q_PROPERTY(qreal bleed READ bleed WRITE setBleed NOTIFY shapeChanged)

 public:
  enum StrokeAlignment { Inside, Centred };
  Q_ENUM(StrokeAlignment)

  explicit BrannockShape(QQuickItem* parent = nullptr);

  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool capsule() const { return capsule_; }
  void setCapsule(bool capsule);
  QColor fillColor() const { return fill_; }
  void setFillColor(const QColor& color);
  QColor gradientTop() const { return top_; }
  void setGradientTop(const QColor& color);
  QColor gradientBottom() const { return bottom_; }
  void setGradientBottom(const QColor& color);
  QColor strokeColor() const { return stroke_; }
  void setStrokeColor(const QColor& color);
  qreal strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(qreal width);
  StrokeAlignment strokeAlignment() const { return alignment_; }
  void setStrokeAlignment(StrokeAlignment alignment);
  qreal bleed() const { return bleed_; }
  void setBleed(qreal bleed);

  void paint(QPainter* painter) override;

  // The outline of a rectangle with continuous corners of `radius` (the
  // corner curve reaches about 1.53 radii along each edge, shortened on a
  // small rectangle), or of a capsule.
  static QPainterPath outline(const QRectF& rect, qreal radius, bool capsule);

 Q_SIGNALS:
  void shapeChanged();

 private:
  template <typename T>
  void assign(T& field, const T& value);

  qreal radius_ = 0;
  bool capsule_ = false;
  QColor fill_ = Qt::transparent;
  QColor top_;
  QColor bottom_;
  QColor stroke_ = Qt::transparent;
  qreal strokeWidth_ = 0;
  StrokeAlignment alignment_ = Inside;
  qreal bleed_ = 0;
};

}  // namespace kw
