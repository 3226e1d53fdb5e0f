#include "ui/review/ReviewCharts.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/review/NativeReviewContentModel.h"
#include "ui/design/BrannockShape.h"

namespace kw {

namespace {

qreal finite(qreal value, qreal fallback = 0) { return std::isfinite(value) ? value : fallback; }


}  // namespace

// --- Timeline bar ---

ReviewTimelineBar::ReviewTimelineBar(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &ReviewTimelineBar::changed, this, [this] { update(); });
}
void ReviewTimelineBar::setSegments(const QVariantList& segments) {
  segments_ = segments;
  Q_EMIT changed();
}
void ReviewTimelineBar::setTrackColor(const QColor& color) {
  if (color == track_) return;
  track_ = color;
  Q_EMIT changed();
}
void ReviewTimelineBar::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  Q_EMIT changed();
}

void ReviewTimelineBar::paint(QPainter* painter) {
  const QRectF bounds(0, 0, width(), height());
  if (bounds.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setClipPath(BrannockShape::outline(bounds, radius_, false));
  painter->fillRect(bounds, track_);
  for (const QVariant& value : segments_) {
    const QVariantMap segment = value.toMap();
    NativeReviewContentModel::Segment geometry;
    geometry.offset = finite(segment.value(QStringLiteral("offset")).toDouble());
    geometry.visible = finite(segment.value(QStringLiteral("visible")).toDouble());
    const auto span = NativeReviewContentModel::place(geometry, bounds.width());
    if (span.width <= 0) continue;
    painter->fillRect(QRectF(span.x, 0, span.width, bounds.height()),
                      segment.value(QStringLiteral("color")).value<QColor>());
  }
}

// --- Heat row ---

ReviewHeatRow::ReviewHeatRow(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &ReviewHeatRow::changed, this, [this] { update(); });
}
void ReviewHeatRow::setCells(const QVariantList& cells) {
  cells_ = cells;
  Q_EMIT changed();
}
void ReviewHeatRow::setTrackColor(const QColor& color) {
  if (color == track_) return;
  track_ = color;
  Q_EMIT changed();
}
void ReviewHeatRow::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  Q_EMIT changed();
}
void ReviewHeatRow::setSpacing(qreal spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  Q_EMIT changed();
}

QRectF ReviewHeatRow::cellRect(int index, int count, qreal width, qreal height, qreal spacing) {
  if (count <= 0) return {};
  const qreal cell = std::max((width - spacing * (count - 1)) / count, 0.0);
  return {index * (cell + spacing), 0, cell, height};
}

void ReviewHeatRow::paint(QPainter* painter) {
  const int count = static_cast<int>(cells_.size());
  painter->setRenderHint(QPainter::Antialiasing, true);
  for (int i = 0; i < count; ++i) {
    const QRectF rect = cellRect(i, count, width(), height(), spacing_);
    if (rect.isEmpty()) continue;
    const QVariantMap cell = cells_[i].toMap();
    const QPainterPath outline = BrannockShape::outline(rect, radius_, false);
    painter->fillPath(outline, track_);
    const qreal opacity = std::clamp(finite(cell.value(QStringLiteral("opacity")).toDouble()), 0.0, 1.0);
    if (opacity <= 0) continue;
    QColor overlay = cell.value(QStringLiteral("color")).value<QColor>();
    overlay.setAlphaF(overlay.alphaF() * opacity);
    painter->fillPath(outline, overlay);
  }
}

// --- Share track ---

ReviewShareTrack::ReviewShareTrack(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &ReviewShareTrack::changed, this, [this] { update(); });
}
void ReviewShareTrack::setShare(qreal share) {
  if (share == share_) return;
  share_ = share;
  Q_EMIT changed();
}
void ReviewShareTrack::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  Q_EMIT changed();
}
void ReviewShareTrack::setTrackColor(const QColor& color) {
  if (color == track_) return;
  track_ = color;
  Q_EMIT changed();
}
void ReviewShareTrack::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  Q_EMIT changed();
}
void ReviewShareTrack::setCapsule(bool capsule) {
  if (capsule == capsule_) return;
  capsule_ = capsule;
  Q_EMIT changed();
}

void ReviewShareTrack::paint(QPainter* painter) {
  const QRectF bounds(0, 0, width(), height());
  if (bounds.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->fillPath(BrannockShape::outline(bounds, radius_, capsule_), track_);
  const qreal share = std::clamp(finite(share_), 0.0, 1.0);
  if (share <= 0) return;
  const QRectF filled(0, 0, bounds.width() * share, bounds.height());
  painter->fillPath(BrannockShape::outline(filled, radius_, capsule_), color_);
}

// --- Day bars ---

ReviewDayBars::ReviewDayBars(QQuickItem* parent) : QQuickPaintedItem(parent) {
  connect(this, &ReviewDayBars::changed, this, [this] { update(); });
}
void ReviewDayBars::setHeights(const QVariantList& heights) {
  heights_ = heights;
  Q_EMIT changed();
}
void ReviewDayBars::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  Q_EMIT changed();
}
void ReviewDayBars::setBarWidth(qreal width) {
  if (width == barWidth_) return;
  barWidth_ = width;
  Q_EMIT changed();
}
void ReviewDayBars::setSpacing(qreal spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  Q_EMIT changed();
}

void ReviewDayBars::paint(QPainter* painter) {
  for (int i = 0; i < heights_.size(); ++i) {
    const qreal x = i * (barWidth_ + spacing_);
    if (x >= width()) break;
    const qreal bar = std::clamp(finite(heights_[i].toDouble(), 1), 0.0, height());
    painter->fillRect(QRectF(x, height() - bar, std::min(barWidth_, width() - x), bar), color_);
  }
}

}  // namespace kw
