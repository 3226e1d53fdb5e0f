#pragma once

#include <QQuickImageProvider>
#include <QString>
#include <filesystem>

namespace kw {

// "image://firstrun/<percent-encoded absolute path>": a first-run sprite
// as the pages draw it, cut to its visible pixels by the onboarding
// illustration loader and kept in its cache. An unreadable file gives an
// empty image.
class NativeFirstRunSpriteProvider final : public QQuickImageProvider {
 public:
  NativeFirstRunSpriteProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  // The source an Image names for `file`.
  static QString source(const std::filesystem::path& file);
};

}  // namespace kw
