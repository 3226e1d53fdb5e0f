#include "ui/firstrun/NativeFirstRunSpriteProvider.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include "app/firstrun/NativeOnboardingIllustration.h"

namespace kw {

NativeFirstRunSpriteProvider::NativeFirstRunSpriteProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString NativeFirstRunSpriteProvider::source(const std::filesystem::path& file) {
  return QStringLiteral("image://firstrun/") +
         QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(file.string())));
}

QImage NativeFirstRunSpriteProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const std::filesystem::path file = QUrl::fromPercentEncoding(id.toUtf8()).toStdString();
  NativeOnboardingImageRef image;
  auto read = [&] { image = nativeOnboardingIllustration(file); };
  // The cache belongs to the main thread; an asynchronous Image asks from
  // Qt's loader thread, which then waits for the main thread's answer.
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    read();
  } else {
    QMetaObject::invokeMethod(QCoreApplication::instance(), read, Qt::BlockingQueuedConnection);
  }
  if (!image || image->width <= 0 || image->height <= 0) {
    if (size != nullptr) *size = QSize();
    return {};
  }
  // Premultiplied RGBA, as the loader gives it; the copy keeps the picture
  // alive apart from the cache.
  QImage result(image->rgba.data(), image->width, image->height, image->width * 4,
                QImage::Format_RGBA8888_Premultiplied);
  result = result.copy();
  if (size != nullptr) *size = result.size();
  if (requestedSize.isValid() && !requestedSize.isEmpty()) {
    result = result.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return result;
}

}  // namespace kw
