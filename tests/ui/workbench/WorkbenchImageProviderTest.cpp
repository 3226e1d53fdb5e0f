#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include "ui/workbench/WorkbenchImageProvider.h"

namespace kw {
namespace {

// A 40 × 30 picture, transparent but for a 10 × 10 block at (20, 10).
QString writePadded(const QTemporaryDir& folder, const QString& name) {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 10; y < 20; ++y) {
    for (int x = 20; x < 30; ++x) image.setPixelColor(x, y, QColor(200, 80, 40));
  }
  const QString path = folder.filePath(name);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

TEST(WorkbenchImageProvider, ServesPicturesAndMoodHeadsByPathAndNothingForAMissingFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A space and a non-ASCII letter come percent-encoded, as in a URL.
  const QString path = writePadded(folder, QStringLiteral("mood héad 1.png"));
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(path.mid(1), "/"));
  WorkbenchImageProvider provider;

  QSize size;
  const QImage whole = provider.requestImage(QStringLiteral("file/") + encoded, &size, QSize());
  EXPECT_EQ(size, QSize(40, 30));
  EXPECT_EQ(whole.pixelColor(25, 15), QColor(200, 80, 40));
  EXPECT_EQ(whole.pixelColor(2, 2).alpha(), 0);

  // The head is the visible block grown by 6 % on each side, in whole pixels.
  const QImage head = provider.requestImage(QStringLiteral("head/") + encoded, &size, QSize());
  EXPECT_EQ(size, QSize(12, 12));
  EXPECT_EQ(head.pixelColor(6, 6), QColor(200, 80, 40));

  const QImage scaled = provider.requestImage(QStringLiteral("file/") + encoded, &size, QSize(20, 20));
  EXPECT_EQ(size, QSize(40, 30)) << "the size reported is the picture's own";
  EXPECT_EQ(scaled.size(), QSize(20, 15));

  for (const QString& id : {QStringLiteral("file/") + encoded + QStringLiteral("-missing"),
                           QStringLiteral("head/nowhere/at-all.png"), QStringLiteral("other/") + encoded,
                           QStringLiteral("no-kind")}) {
    size = QSize(1, 1);
    EXPECT_TRUE(provider.requestImage(id, &size, QSize()).isNull()) << id.toStdString();
    EXPECT_FALSE(size.isValid()) << id.toStdString();
  }
}

}  // namespace
}  // namespace kw
