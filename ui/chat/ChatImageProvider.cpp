#include "ui/chat/ChatImageProvider.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "app/workbench/NativeInterfaceImages.h"
#include "ui/design/ProvidedImage.h"

namespace kw {

ChatImageProvider::ChatImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ChatImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype slash = id.indexOf(QLatin1Char('/'));
  const QString kind = id.left(slash);
  // The path comes percent-encoded, as a URL's path does.
  const std::string path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()).toStdString();
  if (slash > 0 && kind == QLatin1String("head")) {
    return providedImage([&] { return NativeInterfaceImages::moodHead("/" + path); }, size, requestedSize,
                         Qt::KeepAspectRatio);
  }
  if (slash <= 0 || kind != QLatin1String("file")) {
    if (size != nullptr) *size = QSize();
    return {};
  }
  const QImage picture = providedImage([&] { return NativeInterfaceImages::image("/" + path); }, size, requestedSize,
                                       Qt::KeepAspectRatioByExpanding);
  if (picture.isNull()) return picture;
  // The square middle of the picture inside a circle.
  const int side = std::min(picture.width(), picture.height());
  QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
  round.fill(Qt::transparent);
  QPainter painter(&round);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(QRectF(0, 0, side, side));
  painter.setClipPath(circle);
  painter.drawImage(QPoint(-(picture.width() - side) / 2, -(picture.height() - side) / 2), picture);
  painter.end();
  if (size != nullptr) *size = round.size();
  return round;
}

}  // namespace kw
