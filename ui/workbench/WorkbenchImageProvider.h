#pragma once

#include <QQuickImageProvider>

namespace kw {

// The interface images as QML sources: "image://workbench/file/PATH" is the
// decoded picture of the file, "image://workbench/head/PATH" its mood head
// (cut to its visible pixels). Both come from the process-wide caches, so a
// row that scrolls back in does not read the file again. An unreadable file
// gives an empty image.
class WorkbenchImageProvider final : public QQuickImageProvider {
 public:
  WorkbenchImageProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace kw
