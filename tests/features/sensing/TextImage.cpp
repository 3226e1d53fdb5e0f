// Renders lines of text into a PNG for the text recognition tests, with the
// system's fonts through Qt's offscreen platform (no display needed).
//
//   text-image OUT.png FAMILY PIXELS smooth|sharp LINE...
//
// Dark text on white, one line below the other with half a line between,
// in an image just large enough; "sharp" draws without smoothing, as a
// bitmap font does.
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: text-image OUT.png FAMILY PIXELS smooth|sharp LINE...\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QFont font(QString::fromUtf8(argv[2]));
  font.setPixelSize(std::atoi(argv[3]));
  if (std::string(argv[4]) == "sharp") font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  const int margin = 2 * metrics.height();
  const int step = metrics.height() * 3 / 2;
  int width = 0;
  for (int i = 5; i < argc; ++i) width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(argv[i])));
  QImage image(width + 2 * margin, 2 * margin + step * (argc - 5), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QColor(0x20, 0x20, 0x20));
  for (int i = 5; i < argc; ++i) {
    painter.drawText(margin, margin + step * (i - 5) + metrics.ascent(), QString::fromUtf8(argv[i]));
  }
  painter.end();
  return image.save(QString::fromUtf8(argv[1]), "PNG") ? 0 : 1;
}
