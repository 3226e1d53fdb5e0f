#include "ui/workbench/WorkbenchImageProvider.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include "app/workbench/NativeInterfaceImages.h"

namespace kw {

WorkbenchImageProvider::WorkbenchImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage WorkbenchImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype slash = id.indexOf(QLatin1Char('/'));
  const QString kind = id.left(slash);
  // The path comes percent-encoded, as a URL's path does.
  const std::string path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()).toStdString();
  NativeInterfaceImageRef image;
  auto read = [&] {
    if (slash > 0 && kind == QLatin1String("file")) image = NativeInterfaceImages::image("/" + path);
    if (slash > 0 && kind == QLatin1String("head")) image = NativeInterfaceImages::moodHead("/" + path);
  };
  // The caches belong to the main thread; an asynchronous Image asks from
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
  // The pixels are premultiplied RGBA, as the image format says; the copy
  // keeps the picture alive apart from the cache.
  QImage result(image->rgba.data(), image->width, image->height, image->width * 4,
                QImage::Format_RGBA8888_Premultiplied);
  result = result.copy();
  if (size != nullptr) *size = result.size();
  if (requestedSize.isValid() && !requestedSize.isEmpty()) {
    result = result.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return result;
}

}  // namespace kw
