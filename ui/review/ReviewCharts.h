#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kw {

// The review page's charts, painted from the geometry the page content
// model decides: each draws its inset track and marks clipped to the design
// system's continuous-corner outline. Marks never leave their track.

// One timeline bar: segments {offset, visible (fractions of the width),
// color} over the inset track.
class ReviewTimelineBar : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY changed)
  Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)

 public:
  explicit ReviewTimelineBar(QQuickItem* parent = nullptr);
  QVariantList segments() const { return segments_; }
  void setSegments(const QVariantList& segments);
  QColor trackColor() const { return track_; }
  void setTrackColor(const QColor& color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  QVariantList segments_;
  QColor track_;
  qreal radius_ = 0;
};

// One day's row of hour cells: cells {color, opacity} side by side with
// `spacing` between them, each an inset cell under its overlay.
class ReviewHeatRow : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList cells READ cells WRITE setCells NOTIFY changed)
  Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY changed)

 public:
  explicit ReviewHeatRow(QQuickItem* parent = nullptr);
  QVariantList cells() const { return cells_; }
  void setCells(const QVariantList& cells);
  QColor trackColor() const { return track_; }
  void setTrackColor(const QColor& color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  // The rectangle of cell `index` of `count` in a row `width` wide.
  static QRectF cellRect(int index, int count, qreal width, qreal height, qreal spacing);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  QVariantList cells_;
  QColor track_;
  qreal radius_ = 0;
  qreal spacing_ = 0;
};

// A share of a whole: the inset track and, from its leading edge, `share`
// (0 to 1) of it in `color`; a capsule or a rounded rectangle.
class ReviewShareTrack : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal share READ share WRITE setShare NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(bool capsule READ capsule WRITE setCapsule NOTIFY changed)

 public:
  explicit ReviewShareTrack(QQuickItem* parent = nullptr);
  qreal share() const { return share_; }
  void setShare(qreal share);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QColor trackColor() const { return track_; }
  void setTrackColor(const QColor& color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool capsule() const { return capsule_; }
  void setCapsule(bool capsule);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  qreal share_ = 0;
  QColor color_;
  QColor track_;
  qreal radius_ = 0;
  bool capsule_ = false;
};

// A matter's bars, one per day, `barWidth` wide with `spacing` between,
// standing on the bottom edge; heights in points, held to the item.
class ReviewDayBars : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList heights READ heights WRITE setHeights NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(qreal barWidth READ barWidth WRITE setBarWidth NOTIFY changed)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY changed)

 public:
  explicit ReviewDayBars(QQuickItem* parent = nullptr);
  QVariantList heights() const { return heights_; }
  void setHeights(const QVariantList& heights);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal barWidth() const { return barWidth_; }
  void setBarWidth(qreal width);
  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  QVariantList heights_;
  QColor color_;
  qreal barWidth_ = 24;
  qreal spacing_ = 0;
};

}  // namespace kw
