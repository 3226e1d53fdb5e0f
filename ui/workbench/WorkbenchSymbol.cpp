#include "ui/workbench/WorkbenchSymbol.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtMath>

namespace kw {
namespace {

QString iconPath(const QString& name) { return QStringLiteral(":/icons/") + name + QStringLiteral(".svg"); }

}  // namespace

WorkbenchSymbol::WorkbenchSymbol(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setImplicitSize(size_, size_);
  setAntialiasing(true);
}

void WorkbenchSymbol::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  update();
  Q_EMIT nameChanged();
}

void WorkbenchSymbol::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  Q_EMIT colorChanged();
}

void WorkbenchSymbol::setSize(qreal size) {
  if (qFuzzyCompare(size, size_)) return;
  size_ = size;
  setImplicitSize(size, size);
  update();
  Q_EMIT sizeChanged();
}

bool WorkbenchSymbol::exists(const QString& name) { return QFile::exists(iconPath(name)); }

void WorkbenchSymbol::paint(QPainter* painter) {
  QSvgRenderer svg(iconPath(name_));
  if (!svg.isValid() || width() <= 0 || height() <= 0) return;
  const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
  // The shape as a mask, then the colour through it.
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter shape(&mask);
    shape.setRenderHint(QPainter::Antialiasing);
    const QSizeF drawn = QSizeF(svg.defaultSize()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    svg.render(&shape, QRectF((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2,
                              drawn.width(), drawn.height()));
    shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
    shape.fillRect(mask.rect(), color_);
  }
  mask.setDevicePixelRatio(ratio);
  painter->drawImage(QRectF(0, 0, width(), height()), mask);
}

}  // namespace kw
