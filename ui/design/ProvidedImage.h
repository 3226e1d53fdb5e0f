#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QSize>
#include <QThread>

namespace kw {

// The picture a QML Image asks an image provider for, from `read`, which
// answers a shared picture of premultiplied RGBA pixels (`width`,
// `height`, `rgba`) or none. The picture caches belong to the main thread:
// an asynchronous Image asks from Qt's loader thread, which then waits for
// the main thread's answer. The copy keeps the picture alive apart from
// the cache; a requested size scales it.
template <class Read>
QImage providedImage(Read read, QSize* size, const QSize& requestedSize, Qt::AspectRatioMode mode) {
  decltype(read()) image;
  auto take = [&] { image = read(); };
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    take();
  } else {
    QMetaObject::invokeMethod(QCoreApplication::instance(), take, Qt::BlockingQueuedConnection);
  }
  if (!image || image->width <= 0 || image->height <= 0) {
    if (size != nullptr) *size = QSize();
    return {};
  }
  QImage result(image->rgba.data(), image->width, image->height, image->width * 4,
                QImage::Format_RGBA8888_Premultiplied);
  result = result.copy();
  if (size != nullptr) *size = result.size();
  if (requestedSize.isValid() && !requestedSize.isEmpty()) {
    result = result.scaled(requestedSize, mode, Qt::SmoothTransformation);
  }
  return result;
}

}  // namespace kw
