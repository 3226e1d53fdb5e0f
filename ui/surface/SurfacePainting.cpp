#include "ui/surface/SurfacePainting.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

#include "ui/pet/ReduceMotionSetting.h"

namespace kw {

namespace SurfacePainting {

namespace {

std::optional<bool>& reduceMotionOverride() {
  static std::optional<bool> value;
  return value;
}

QString iconPath(std::string_view name) {
  return QStringLiteral(":/icons/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
         QStringLiteral(".svg");
}

}  // namespace

QColor color(const BrannockColor& token, double alphaFactor) {
  return QColor::fromRgbF(static_cast<float>(token.red), static_cast<float>(token.green),
                          static_cast<float>(token.blue), static_cast<float>(token.alpha * alphaFactor));
}

QFont font(double points, QFont::Weight weight) {
  QFont result = QApplication::font();
  // The surface's points are device-independent pixels, as its geometry
  // is; Qt's font points follow the screen's logical resolution.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96;
  result.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 96));
  result.setWeight(weight);
  return result;
}

bool hasIcon(std::string_view name) { return !name.empty() && QFile::exists(iconPath(name)); }

QPixmap icon(std::string_view name, const QColor& tint, double size, double devicePixelRatio) {
  if (!hasIcon(name)) return {};
  QSvgRenderer renderer(iconPath(name));
  if (!renderer.isValid()) return {};
  const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, pixels, pixels));
  // The icons are drawn in black; the tint replaces their colour and keeps
  // their coverage.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(0, 0, pixels, pixels), tint);
  painter.end();
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QRectF toQt(const NativeRect& rect, double height) {
  return QRectF(rect.x, height - rect.y - rect.height, rect.width, rect.height);
}

NativeRect fromQt(const QRectF& rect, double height) {
  return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
}

NativePoint fromQt(const QPointF& point, double height) { return {point.x(), height - point.y()}; }

bool reduceMotion() {
  if (reduceMotionOverride()) return *reduceMotionOverride();
  static ReduceMotionSetting setting;
  return setting.reduced();
}

void setReduceMotionOverride(std::optional<bool> reduced) { reduceMotionOverride() = reduced; }

}  // namespace SurfacePainting

}  // namespace kw
