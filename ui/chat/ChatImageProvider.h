#pragma once

#include <QQuickImageProvider>

namespace kw {

// The chat page's pictures: "image://chat/file/PATH" is the decoded file,
// cut to a circle (the round mood avatar), and "image://chat/head/PATH"
// its mood head cut to its visible pixels (a row's head). Both come from
// the process-wide image caches; an unreadable file gives an empty image.
class ChatImageProvider final : public QQuickImageProvider {
 public:
  ChatImageProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace kw
