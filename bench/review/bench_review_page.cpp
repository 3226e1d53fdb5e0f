// The review window's week page on a display of its own (xvfb-run), drawn
// by Qt Quick's software renderer, over a store that answers at once with a
// week of 40 matters in 9 tags, a 7 × 20 hour heat map and 30 upcoming
// items:
//   BM_ReviewWeekFirstFrame  from the view's creation to the first frame
//                            drawn with the week's content (goal: under
//                            200 ms);
//   BM_ReviewWeekScroll      the page scrolled from top to bottom in steps
//                            of 40 points, one frame each; "worstFrameMs" is
//                            the slowest frame (goal: every frame under
//                            16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "app/review/NativeReviewViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/review/FakeReviewStore.h"
#include "ui/review/ReviewView.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_review_page";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Wednesday 4 June 2025 in UTC; the week began on Monday 2 June.
constexpr double weekStartMs = 1748822400000;
constexpr double hourMs = 3600000;

std::string day(int index) { return "2025-06-0" + std::to_string(2 + index); }

JSONValue makeWeek() {
  JSONValue::Array catalog, matters, days, upcoming;
  for (int i = 0; i < 40; ++i) {
    const std::string id = "m" + std::to_string(i);
    catalog.push_back(JSONValue::object({{"id", JSONValue(id)},
                                         {"name", JSONValue("Matter number " + std::to_string(i))},
                                         {"tag", JSONValue("tag " + std::to_string(i % 9))},
                                         {"status", JSONValue("open")},
                                         {"checkpoint", JSONValue("Left the draft at the third section")},
                                         {"project", JSONValue::object({{"name", JSONValue("Project")}})}}));
    JSONValue::Array daily;
    for (int d = 0; d < 7; ++d) daily.push_back(JSONValue(double((i * 7 + d) % 5) * 900000));
    matters.push_back(JSONValue::object({{"matterId", JSONValue(id)},
                                         {"yourMs", JSONValue(double(40 - i) * 600000)},
                                         {"dailyMs", JSONValue(std::move(daily))}}));
  }
  for (int d = 0; d < 7; ++d) {
    JSONValue::Array hours;
    for (int h = 8; h < 28; ++h) {
      hours.push_back(JSONValue::object(
          {{"hour", JSONValue(h)},
           {"yourMs", JSONValue(double((d + h) % 4) * 900000)},
           {"matters", JSONValue::array({JSONValue::object({{"matterId", JSONValue("m" + std::to_string((d + h) % 40))},
                                                             {"yourMs", JSONValue(double((d + h) % 4) * 900000)}})})}}));
    }
    days.push_back(JSONValue::object(
        {{"logicalDay", JSONValue(day(d))}, {"yourMs", JSONValue(8 * hourMs)}, {"hours", JSONValue(std::move(hours))}}));
  }
  for (int d = 0; d < 5; ++d) {
    JSONValue::Array items;
    for (int k = 0; k < 6; ++k) {
      items.push_back(JSONValue::object({{"kind", JSONValue(k % 2 ? "calendar" : "told")},
                                         {"title", JSONValue("Coming item " + std::to_string(k))},
                                         {"startsAt", JSONValue(weekStartMs + (2 + d) * 24 * hourMs + k * hourMs)},
                                         {"allDay", JSONValue(false)},
                                         {"matterId", JSONValue()}}));
    }
    upcoming.push_back(JSONValue::object({{"logicalDay", JSONValue(day(2 + d))}, {"items", JSONValue(std::move(items))}}));
  }
  return JSONValue::object(
      {{"period", JSONValue("week")},
       {"timeZone", JSONValue("UTC")},
       {"matters", JSONValue(std::move(catalog))},
       {"upcoming", JSONValue(std::move(upcoming))},
       {"ledger", JSONValue::object({{"yourMs", JSONValue(56 * hourMs)},
                                     {"recordedDays", JSONValue(7)},
                                     {"matters", JSONValue(std::move(matters))},
                                     {"days", JSONValue(std::move(days))},
                                     {"rhythm", JSONValue::object({{"lateDayCount", JSONValue(2)}})}})},
       {"previous", JSONValue::object({{"recordedDays", JSONValue(5)}, {"yourMs", JSONValue(40 * hourMs)}})}});
}

struct Page {
  Page() {
    NativeLanguage::shared().apply("en-US");
    executor.virtualClock().setWallTime(Clock::WallTime(std::chrono::milliseconds(1749002400000)));
    store.reading.timeZone = JSONValue("UTC");
    for (int i = 0; i < 4; ++i) store.answers.push_back({makeWeek(), nullptr, 0ms});
  }
  void create() {
    view = std::make_unique<ReviewView>(store, executor);
    QObject::connect(view->quickWindow(), &QQuickWindow::afterRendering, view.get(), [this] { ++frames; },
                     Qt::DirectConnection);
    view->resize(1280, 800);
    view->show();
  }
  QQuickItem* flickable() const {
    QQuickItem* content = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("native-review-content"));
    return content ? content->property("contentItem").value<QQuickItem*>() : nullptr;
  }
  void waitUntil(const std::function<bool()>& until) {
    while (!until()) {
      executor.runUntilIdle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  void waitForFrame() {
    const int before = frames;
    waitUntil([&] { return frames > before; });
  }
  bool drawn() const {
    return !view->model().response().isNull() && flickable() && flickable()->property("contentHeight").toDouble() > 800;
  }

  ManualExecutor executor;
  testing::FakeReviewStore store;
  std::unique_ptr<ReviewView> view;
  int frames = 0;
};

void BM_ReviewWeekFirstFrame(benchmark::State& state) {
  application();
  for (auto _ : state) {
    Page page;
    QElapsedTimer timer;
    timer.start();
    page.create();
    page.waitUntil([&] { return page.drawn(); });
    page.waitForFrame();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_ReviewWeekFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReviewWeekScroll(benchmark::State& state) {
  application();
  Page page;
  page.create();
  page.waitUntil([&] { return page.drawn(); });
  page.waitForFrame();
  double worst = 0;
  for (auto _ : state) {
    QQuickItem* flick = page.flickable();
    const double end = flick->property("contentHeight").toDouble() - flick->height();
    QElapsedTimer timer;
    timer.start();
    for (double y = 0; y <= end; y += 40) {
      QElapsedTimer frame;
      frame.start();
      flick->setProperty("contentY", y);
      page.waitForFrame();
      worst = std::max(worst, static_cast<double>(frame.nsecsElapsed()) / 1e6);
    }
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    flick->setProperty("contentY", 0);
    page.waitForFrame();
  }
  state.counters["worstFrameMs"] = worst;
}
BENCHMARK(BM_ReviewWeekScroll)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw

BENCHMARK_MAIN();
