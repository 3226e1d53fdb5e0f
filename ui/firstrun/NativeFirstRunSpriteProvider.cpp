#include "ui/firstrun/NativeFirstRunSpriteProvider.h"

#include <QUrl>

#include "app/firstrun/NativeOnboardingIllustration.h"
#include "ui/design/ProvidedImage.h"

namespace kw {

NativeFirstRunSpriteProvider::NativeFirstRunSpriteProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString NativeFirstRunSpriteProvider::source(const std::filesystem::path& file) {
  return QStringLiteral("image://firstrun/") +
         QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(file.string())));
}

QImage NativeFirstRunSpriteProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const std::filesystem::path file = QUrl::fromPercentEncoding(id.toUtf8()).toStdString();
  return providedImage([&] { return nativeOnboardingIllustration(file); }, size, requestedSize, Qt::IgnoreAspectRatio);
}

}  // namespace kw
