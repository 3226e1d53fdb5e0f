#include "ui/workbench/WorkbenchImageProvider.h"

#include <QUrl>

#include "app/workbench/NativeInterfaceImages.h"
#include "ui/design/ProvidedImage.h"

namespace kw {

WorkbenchImageProvider::WorkbenchImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage WorkbenchImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype slash = id.indexOf(QLatin1Char('/'));
  const QString kind = id.left(slash);
  // The path comes percent-encoded, as a URL's path does.
  const std::string path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()).toStdString();
  return providedImage(
      [&]() -> NativeInterfaceImageRef {
        if (slash > 0 && kind == QLatin1String("file")) return NativeInterfaceImages::image("/" + path);
        if (slash > 0 && kind == QLatin1String("head")) return NativeInterfaceImages::moodHead("/" + path);
        return nullptr;
      },
      size, requestedSize, Qt::KeepAspectRatio);
}

}  // namespace kw
