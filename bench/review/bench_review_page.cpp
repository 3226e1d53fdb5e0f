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

#include "bench/common/QuickBench.h"
#include "app/review/NativeReviewViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/review/FakeReviewStore.h"
#include "ui/review/ReviewView.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// Wednesday 4 June 2025 in UTC; the week began on Monday 2 June.
constexpr double weekStartMs = 1748822400000;
constexpr double hourMs = 3600000;

std::string day(int index) { return "2025-06-0" + std::to_string(2 + index); }

// Written as text and read once: the document as the backend sends it.
JSONValue makeWeek() {
  std::string catalog, matters, days, upcoming;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    catalog += (i ? "," : "");
    catalog += R"({"id":"m)" + n + R"(","name":"Matter number )" + n + R"(","tag":"tag )" + std::to_string(i % 9) +
               R"(","status":"open","checkpoint":"Left the draft at the third section","project":{"name":"Project"}})";
    std::string daily;
    for (int d = 0; d < 7; ++d) daily += (d ? "," : "") + std::to_string(((i * 7 + d) % 5) * 900000);
    matters += (i ? "," : "");
    matters += R"({"matterId":"m)" + n + R"(","yourMs":)" + std::to_string((40 - i) * 600000) + R"(,"dailyMs":[)" +
               daily + "]}";
  }
  for (int d = 0; d < 7; ++d) {
    std::string hours;
    for (int h = 8; h < 28; ++h) {
      const std::string ms = std::to_string(((d + h) % 4) * 900000);
      hours += (h > 8 ? "," : "");
      hours += R"({"hour":)" + std::to_string(h) + R"(,"yourMs":)" + ms + R"(,"matters":[{"matterId":"m)" +
               std::to_string((d + h) % 40) + R"(","yourMs":)" + ms + "}]}";
    }
    days += (d ? "," : "");
    days += R"({"logicalDay":")" + day(d) + R"(","yourMs":28800000,"hours":[)" + hours + "]}";
  }
  for (int d = 0; d < 5; ++d) {
    std::string items;
    for (int k = 0; k < 6; ++k) {
      const long long startsAt = static_cast<long long>(weekStartMs + (2 + d) * 24 * hourMs + k * hourMs);
      items += (k ? "," : "");
      items += R"({"kind":")" + std::string(k % 2 ? "calendar" : "told") + R"(","title":"Coming item )" +
               std::to_string(k) + R"(","startsAt":)" + std::to_string(startsAt) + R"(,"allDay":false,"matterId":null})";
    }
    upcoming += (d ? "," : "");
    upcoming += R"({"logicalDay":")" + day(2 + d) + R"(","items":[)" + items + "]}";
  }
  return parseJSON(R"({"period":"week","timeZone":"UTC","matters":[)" + catalog + R"(],"upcoming":[)" + upcoming +
                   R"(],"ledger":{"yourMs":201600000,"recordedDays":7,"matters":[)" + matters + R"(],"days":[)" +
                   days + R"(],"rhythm":{"lateDayCount":2}},"previous":{"recordedDays":5,"yourMs":144000000}})");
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
    pumpUntil(executor, until);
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
  quickBenchApplication();
  double create = 0, load = 0, draw = 0;
  for (auto _ : state) {
    Page page;
    QElapsedTimer timer;
    timer.start();
    page.create();
    const qint64 created = timer.nsecsElapsed();
    page.waitUntil([&] { return page.drawn(); });
    const qint64 loaded = timer.nsecsElapsed();
    page.waitForFrame();
    const qint64 drawn = timer.nsecsElapsed();
    create += static_cast<double>(created);
    load += static_cast<double>(loaded - created);
    draw += static_cast<double>(drawn - loaded);
    state.SetIterationTime(static_cast<double>(drawn) / 1e9);
  }
  // The QML compiled and the empty page made; the week's content built;
  // the layout and the frame drawn.
  const double runs = static_cast<double>(state.iterations()) * 1e6;
  state.counters["createMs"] = create / runs;
  state.counters["contentMs"] = load / runs;
  state.counters["drawMs"] = draw / runs;
}
BENCHMARK(BM_ReviewWeekFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReviewWeekScroll(benchmark::State& state) {
  quickBenchApplication();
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
