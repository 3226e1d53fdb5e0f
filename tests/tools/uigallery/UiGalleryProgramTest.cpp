// kelwick-ui-gallery as a user runs it: each scene's picture in each of its
// languages, with the colours of the design tokens where the scene marks
// them, so a scene that fails to load cannot pass as a blank picture.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/files/TemporaryFolder.h"
#include "ui/design/DesignObjects.h"

namespace kw {
namespace {

struct GalleryRun {
  int status = -1;
  std::string output;
  std::string errors;
};

GalleryRun gallery(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(KW_UI_GALLERY_PATH), arguments);
  process.waitForFinished(240000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// A token's colour as it shows over the paper background.
QColor overPaper(const QString& token) {
  const QColor paper = QmlBrannockTheme::color(QStringLiteral("paper"));
  const QColor colour = QmlBrannockTheme::color(token);
  const double a = colour.alphaF();
  auto mix = [a](double top, double under) { return top * a + under * (1 - a); };
  return QColor::fromRgbF(static_cast<float>(mix(colour.redF(), paper.redF())),
                          static_cast<float>(mix(colour.greenF(), paper.greenF())),
                          static_cast<float>(mix(colour.blueF(), paper.blueF())));
}

TEST(UiGalleryProgram, EveryPictureShowsItsTokensWhereTheSceneMarksThem) {
  testing::TemporaryFolder folder;
  const GalleryRun run = gallery({QString::fromStdString(folder.path().string())});
  ASSERT_EQ(run.status, 0) << run.errors;

  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    written.insert(entry.path().filename().string());
  }
  const std::set<std::string> expected = {
      "tokens-zh-CN.png",      "surfaces-zh-CN.png", "surfaces-en-US.png",    "surfaces-ja-JP.png",
      "buttons-zh-CN.png",     "buttons-en-US.png",  "buttons-ja-JP.png",     "inputs-zh-CN.png",
      "inputs-en-US.png",      "inputs-ja-JP.png",   "picker-open-zh-CN.png", "picker-open-en-US.png",
      "picker-open-ja-JP.png", "settings-zh-CN.png", "settings-en-US.png",    "settings-ja-JP.png"};
  EXPECT_EQ(written, expected);

  std::istringstream lines(run.output);
  std::string word, file, token;
  int x = 0, y = 0, probes = 0;
  std::set<std::string> probedFiles;
  while (lines >> word) {
    if (word != "probe") {
      std::getline(lines, word);
      continue;
    }
    ASSERT_TRUE(lines >> file >> x >> y >> token);
    const QImage picture(QString::fromStdString((folder.path() / file).string()));
    ASSERT_FALSE(picture.isNull()) << file;
    const QColor seen = picture.pixelColor(x, y);
    const QColor want = overPaper(QString::fromStdString(token));
    EXPECT_NEAR(seen.red(), want.red(), 3) << file << " " << token << " at " << x << "," << y;
    EXPECT_NEAR(seen.green(), want.green(), 3) << file << " " << token;
    EXPECT_NEAR(seen.blue(), want.blue(), 3) << file << " " << token;
    probedFiles.insert(file);
    ++probes;
  }
  // The token sheet marks all 25 colours; the other scenes mark a surface
  // each, in every language.
  EXPECT_GE(probes, 25);
  for (const char* scene : {"tokens-zh-CN.png", "surfaces-ja-JP.png", "buttons-en-US.png", "inputs-zh-CN.png"}) {
    EXPECT_TRUE(probedFiles.count(scene)) << scene;
  }
}

TEST(UiGalleryProgram, RefusesAnUnknownSceneOrLanguage) {
  testing::TemporaryFolder folder;
  const QString out = QString::fromStdString(folder.path().string());
  EXPECT_EQ(gallery({QStringLiteral("--scene"), QStringLiteral("nothing"), out}).status, 2);
  EXPECT_EQ(gallery({QStringLiteral("--language"), QStringLiteral("fr-FR"), out}).status, 2);
  EXPECT_EQ(gallery({}).status, 2);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(UiGalleryProgram, DrawsOneSceneInOneLanguage) {
  testing::TemporaryFolder folder;
  const GalleryRun run = gallery({QStringLiteral("--scene"), QStringLiteral("buttons"), QStringLiteral("--language"),
                           QStringLiteral("ja-JP"), QString::fromStdString(folder.path().string())});
  ASSERT_EQ(run.status, 0) << run.errors;
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    written.insert(entry.path().filename().string());
  }
  EXPECT_EQ(written, std::set<std::string>{"buttons-ja-JP.png"});
}

}  // namespace
}  // namespace kw

