// The review page's painted charts, painted offscreen into images and read
// back pixel by pixel; the page's texts across a language switch.
#include "ui/review/ReviewCharts.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <string>

#include "app/review/NativeReviewContentModel.h"
#include "app/review/NativeReviewViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/review/FakeReviewStore.h"
#include "ui/review/ReviewObjects.h"

namespace kw {
namespace {

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "kw_ui_review_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(argc, argv);
  return app;
}

QImage paint(QQuickPaintedItem& item, int width, int height) {
  item.setSize(QSizeF(width, height));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  item.paint(&painter);
  return image;
}

const QColor track(240, 236, 228);
const QColor matter(63, 143, 138);

TEST(ReviewCharts, ATimelineSegmentFillsExactlyItsColumns) {
  application();
  // 02:30 to 03:00 after midnight in the window 24 to 28, from the content
  // model of a day in UTC.
  const NativeReviewContentModel content(NativeReviewPresentation{parseJSON(R"({"period":"day","timeZone":"UTC",
    "matters":[{"id":"m","name":"M","tag":"a","tagColor":3}],
    "ledger":{"yourMs":1800000,"logicalDay":"2025-06-02","hours":[{"hour":26,"yourMs":1},{"hour":27,"yourMs":1}],
      "matters":[{"matterId":"m","yourMs":1800000,
                  "segments":[{"startAt":1748917800000,"endAt":1748919600000}]}]}})")},
                                         std::nullopt);
  const auto& segment = content.timeline().at(0).segments.at(0);
  ReviewTimelineBar bar;
  bar.setTrackColor(track);
  bar.setRadius(4);
  bar.setSegments({QVariantMap{{"offset", segment.offset}, {"visible", segment.visible}, {"color", matter}}});
  const QImage image = paint(bar, 800, 16);
  const int y = 8;
  EXPECT_EQ(image.pixelColor(499, y), track);
  EXPECT_EQ(image.pixelColor(500, y), matter);
  EXPECT_EQ(image.pixelColor(599, y), matter);
  EXPECT_EQ(image.pixelColor(600, y), track);
  // Outside the continuous corners nothing is painted.
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(image.pixelColor(799, 15).alpha(), 0);
}

TEST(ReviewCharts, AHalfUsedHeatCellHasHalfTheOverlaysAlpha) {
  application();
  ReviewHeatRow row;
  row.setTrackColor(Qt::transparent);
  row.setRadius(4);
  row.setSpacing(4);
  row.setCells({QVariantMap{{"color", matter}, {"opacity", 0.5}}, QVariantMap{{"color", matter}, {"opacity", 1.0}},
                QVariantMap{{"color", matter}, {"opacity", 0.0}}});
  const QImage image = paint(row, 308, 24);
  const QRectF first = ReviewHeatRow::cellRect(0, 3, 308, 24, 4);
  const QRectF second = ReviewHeatRow::cellRect(1, 3, 308, 24, 4);
  const QRectF third = ReviewHeatRow::cellRect(2, 3, 308, 24, 4);
  EXPECT_NEAR(image.pixelColor(first.center().toPoint()).alpha(), 128, 1);
  EXPECT_EQ(image.pixelColor(second.center().toPoint()).alpha(), 255);
  EXPECT_EQ(image.pixelColor(third.center().toPoint()).alpha(), 0);
  EXPECT_EQ(image.pixelColor(second.topLeft().toPoint()).alpha(), 0);  // a corner
}

TEST(ReviewCharts, MarksStayOnTheirTrack) {
  application();
  ReviewShareTrack share;
  share.setTrackColor(track);
  share.setColor(matter);
  share.setShare(1e300);
  const QImage full = paint(share, 100, 4);
  EXPECT_EQ(full.pixelColor(98, 2), matter);

  ReviewDayBars bars;
  bars.setColor(matter);
  bars.setBarWidth(24);
  bars.setSpacing(4);
  bars.setHeights({16.0, 1e9, 1.0});
  const QImage image = paint(bars, 80, 32);
  EXPECT_EQ(image.pixelColor(10, 15).alpha(), 0);
  EXPECT_EQ(image.pixelColor(10, 16), matter);
  EXPECT_EQ(image.pixelColor(38, 0), matter);  // held to the item's height
  EXPECT_EQ(image.pixelColor(66, 30).alpha(), 0);
  EXPECT_EQ(image.pixelColor(66, 31), matter);
}

// A review view in Chinese on Wednesday 4 June 2025 in UTC, over a store
// that answers at once with weeks of the given time.
struct WeekPage {
  void answer(const std::string& yourMs) {
    store.answers.push_back({parseJSON(R"({"period":"week","ledger":{"yourMs":)" + yourMs + "}}"), nullptr,
                             std::chrono::milliseconds(0)});
  }
  void load() {
    main.runUntilIdle();
    view.refresh();
  }
  bool prepare() {
    application();
    NativeLanguage::shared().apply("zh-CN");
    main.virtualClock().setWallTime(Clock::WallTime(std::chrono::milliseconds(1749002400000)));
    store.reading.timeZone = JSONValue("UTC");
    return true;
  }
  ManualExecutor main;
  testing::FakeReviewStore store;
  // Before the model and the view: they read the language and the clock.
  bool prepared = prepare();
  NativeReviewViewModel model{store, main};
  QmlReviewView view{model};
};

// A language switch reads every text again, the page content's included.
TEST(ReviewView, ALanguageSwitchRedrawsTheTexts) {
  WeekPage page;
  page.answer("3600000");
  page.model.start();
  page.load();
  const QmlReviewView& view = page.view;
  ASSERT_EQ(view.title(), QStringLiteral("这周"));
  const auto firstMetric = [&] {
    return view.content().value(QStringLiteral("metrics")).toList().value(0).toMap().value(QStringLiteral("title"));
  };
  EXPECT_EQ(firstMetric().toString(), QStringLiteral("你的时间"));
  NativeLanguage::shared().apply("en-US");
  EXPECT_EQ(view.title(), QStringLiteral("This week"));
  EXPECT_EQ(view.subtitle(), QStringLiteral("Jun 2 \u2013 8"));
  EXPECT_EQ(firstMetric().toString(), QStringLiteral("Your time"));
  NativeLanguage::shared().apply("zh-CN");
}

// The page rebuilds its panels for every new content: a reload answering
// the same document announces the header's values but not the content.
TEST(ReviewView, OnlyADifferentDocumentAnnouncesNewContent) {
  WeekPage page;
  for (const char* yourMs : {"3600000", "3600000", "7200000"}) page.answer(yourMs);
  page.model.start();
  page.load();
  ASSERT_FALSE(page.view.content().isEmpty());
  int changes = 0, contentChanges = 0;
  QObject::connect(&page.view, &QmlReviewView::changed, [&] { ++changes; });
  QObject::connect(&page.view, &QmlReviewView::contentChanged, [&] { ++contentChanges; });

  page.model.retry();
  page.load();
  EXPECT_EQ(page.store.calls.size(), 2u);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(contentChanges, 0);

  page.model.retry();
  page.load();
  EXPECT_EQ(page.store.calls.size(), 3u);
  EXPECT_EQ(contentChanges, 1);
}

}  // namespace
}  // namespace kw
