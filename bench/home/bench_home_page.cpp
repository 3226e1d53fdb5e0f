// The home page as the workbench shows it, on a display of its own
// (xvfb-run) with Qt Quick's software renderer, over a store that answers
// at once with three weeks of days (the first featured, in the presentation
// form, with a line of the character above them):
//   BM_HomeFirstFrame        from setSource() to the first frame drawn with
//                            all 21 days built (goal: under 150 ms);
//   BM_HomeSameDaysReload    a reload that brings back the same days: the
//                            model's, the list's and the views' work, up
//                            to the events it leaves queued (goal:
//                            no day delegate built again; "delegatesBuilt"
//                            counts the days' delegates made during the
//                            reloads, "delegatesRemoved" those destroyed).
// BM_HomeFirstFramePhases/N splits the first frame with N days: "compileMs"
// (the QML parsed and the page object made), "loadMs" (the answer taken and
// the day delegates built) and "drawMs" (the layout and the frame drawn);
// N = 1 against N = 21 gives the cost of one more day.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPointer>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/QuickBench.h"
#include "app/home/NativeHomeModel.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/home/FakeHomeStore.h"
#include "ui/design/DesignEngine.h"
#include "ui/home/HomeEngine.h"
#include "ui/home/HomeObjects.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

constexpr int dayCount = 21;

JSONValue text(const std::string& value) { return JSONValue(value); }

// Joins its pieces by appending: GCC 12 at -O3 warns falsely about overlap
// on a literal followed by `+ string`.
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined += piece;
  return joined;
}

JSONValue strings(std::initializer_list<std::string> values) {
  JSONValue::Array array;
  for (const std::string& value : values) array.emplace_back(value);
  return JSONValue(std::move(array));
}

const char* const tags[] = {"Work", "Study", "Home", ""};
const char* const blockers[] = {"waiting_result", "waiting_others", "needs_decision", "stuck", "wrapping_up"};

std::string logicalDay(int index) {
  // 2026-03-21 backwards, through February.
  const int day = 21 - index;
  return day > 0 ? join({"2026-03-", day < 10 ? "0" : "", std::to_string(day)})
                 : join({"2026-02-", std::to_string(28 + day)});
}

// A busy day: eight matters, two of them finished, a just-seen entry; the
// first day also in the presentation form, its things tagged, blocked and
// on hold, with the matters' ids.
JSONValue makeDay(int index) {
  const std::string prefix = join({"d", std::to_string(index), "-"});
  JSONValue::Array matters;
  JSONValue::Array things;
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    const bool done = i % 4 == 3;
    matters.push_back(JSONValue::object(
        {{"id", text(prefix + "m" + n)},
         {"name", text(join({"Matter ", n, " of day ", std::to_string(index)}))},
         {"checkpoint", text(i % 2 ? "Left the draft at the third section, waiting for the review notes" : "")},
         {"completedAt", done ? JSONValue(1772400000.0) : JSONValue()},
         {"records", JSONValue::array({JSONValue::object({{"cardId", text(prefix + "card-" + n)}})})}}));
    JSONValue timeTag;
    if (i == 1) timeTag = JSONValue::object({{"kind", text("continued")}});
    if (i == 2) timeTag = JSONValue::object({{"kind", text("paused")}, {"days", JSONValue(3)}});
    things.push_back(JSONValue::object({{"key", text(prefix + "t" + n)},
                                        {"matterIds", strings({prefix + "m" + n})},
                                        {"cardIds", strings({prefix + "card-" + n})},
                                        {"name", text(join({"Thing ", n, " that took a while"}))},
                                        {"mainTag", text(tags[i % 4])},
                                        {"checkpoint", text("Sent the second version and wait for the answer")},
                                        {"status", text(done ? "done" : "open")},
                                        {"blockerTag", i % 3 == 0 ? text(blockers[i % 5]) : JSONValue()},
                                        {"timeTag", std::move(timeTag)}}));
  }
  JSONValue::Object day{
      {"logicalDay", text(logicalDay(index))},
      {"matters", JSONValue(std::move(matters))},
      {"justSeen", JSONValue::array({JSONValue::object({{"matterId", text(prefix + "m0")},
                                                        {"cardId", text(prefix + "seen")},
                                                        {"name", text("An article on local-first software")},
                                                        {"checkpoint", text("Halfway through.")}})})}};
  if (index == 0) day.emplace("presentation", JSONValue::object({{"things", JSONValue(std::move(things))}}));
  return JSONValue(std::move(day));
}

testing::FakeHomeStore::Answer weeks(int count) {
  JSONValue::Array days;
  for (int i = 0; i < count; ++i) days.push_back(makeDay(i));
  return {JSONValue::object({{"days", JSONValue(std::move(days))}, {"nextCursor", text("older")}}), std::nullopt, 0ms};
}

struct Page {
  explicit Page(int days = dayCount) : count(days), host(store, executor) {
    NativeLanguage::shared().apply("en-US");
    store.reading.isConnected = true;
    store.reading.workspaceVisible = true;
    store.reading.snapshot =
        JSONValue::object({{"character", JSONValue::object({{"state", JSONValue::object({{"mood", text("happy")}})}})}});
    store.lastDays = weeks(count);
    store.speech.push_back({JSONValue::object({{"id", text("l1")},
                                               {"role", text("assistant")},
                                               {"content", text("I marked the two rows in the report for you.")},
                                               {"createdAt", text("2026-03-21T09:00:00Z")}}),
                            std::nullopt, 0ms});
    prepareDesignEngine(*view.engine());
    prepareHomeEngine(*view.engine());
    view.rootContext()->setContextProperty(QStringLiteral("homeHost"), &host);
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    QObject::connect(view.quickWindow(), &QQuickWindow::afterRendering, &view, [this] { ++frames; },
                     Qt::DirectConnection);
  }
  void load() { view.setSource(QUrl(QStringLiteral("qrc:/Kelwick/Home/NativeHomeView.qml"))); }
  void show() {
    view.resize(720, 900);
    view.show();
  }
  NativeHomePageState* state() const {
    return qobject_cast<NativeHomePageState*>(view.rootObject()->property("page").value<QObject*>());
  }
  QQuickItem* repeater() const { return view.rootObject()->property("dayRepeater").value<QQuickItem*>(); }
  int delegates() const { return repeater()->property("count").toInt(); }
  bool loaded() const {
    NativeHomePageState* page = state();
    return page && page->loaded() && !page->loading() && delegates() == count;
  }
  void waitUntil(const std::function<bool()>& until) {
    pumpUntil(executor, until);
  }
  void waitForFrame() {
    const int before = frames;
    waitUntil([&] { return frames > before; });
  }

  int count;
  ManualExecutor executor;
  testing::FakeHomeStore store;
  QmlHomeHost host;
  QQuickWidget view;
  int frames = 0;
};

void BM_HomeFirstFrame(benchmark::State& state) {
  quickBenchApplication();
  for (auto _ : state) {
    Page home;
    QElapsedTimer timer;
    timer.start();
    home.load();
    home.show();
    home.waitUntil([&] { return home.loaded(); });
    home.waitForFrame();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_HomeFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HomeFirstFramePhases(benchmark::State& state) {
  quickBenchApplication();
  double compile = 0, load = 0, draw = 0;
  for (auto _ : state) {
    Page home(static_cast<int>(state.range(0)));
    QElapsedTimer timer;
    timer.start();
    home.load();
    const qint64 compiled = timer.nsecsElapsed();
    home.waitUntil([&] { return home.loaded(); });
    const qint64 loaded = timer.nsecsElapsed();
    home.show();
    home.waitForFrame();
    const qint64 drawn = timer.nsecsElapsed();
    compile += static_cast<double>(compiled);
    load += static_cast<double>(loaded - compiled);
    draw += static_cast<double>(drawn - loaded);
    state.SetIterationTime(static_cast<double>(drawn) / 1e9);
  }
  const double runs = static_cast<double>(state.iterations()) * 1e6;
  state.counters["compileMs"] = compile / runs;
  state.counters["loadMs"] = load / runs;
  state.counters["drawMs"] = draw / runs;
}
BENCHMARK(BM_HomeFirstFramePhases)->Arg(1)->Arg(dayCount)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HomeSameDaysReload(benchmark::State& state) {
  quickBenchApplication();
  Page home;
  home.load();
  home.show();
  home.waitUntil([&] { return home.loaded(); });
  home.waitForFrame();
  // A delegate is kept when the same object still stands at its place; a
  // pointer that went null was destroyed.
  const auto delegates = [&] {
    std::vector<QPointer<QQuickItem>> items;
    for (int i = 0; i < home.delegates(); ++i) {
      QQuickItem* item = nullptr;
      QMetaObject::invokeMethod(home.repeater(), "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
      items.emplace_back(item);
    }
    return items;
  };
  int built = 0;
  int removed = 0;
  std::uint64_t revision = 0;
  for (auto _ : state) {
    const std::vector<QPointer<QQuickItem>> before = delegates();
    const std::size_t reads = home.store.callsOf("matters.days").size();
    QElapsedTimer timer;
    timer.start();
    home.store.change([&](NativeHomeReading& r) { r.activityDataRevision = ++revision; });
    home.waitUntil([&] { return home.store.callsOf("matters.days").size() > reads && home.loaded(); });
    // The same days change nothing on screen, so no frame need follow:
    // what the reload left queued (polish, layout) runs here.
    home.executor.runUntilIdle();
    QCoreApplication::processEvents();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    for (const QPointer<QQuickItem>& item : before) {
      if (!item) ++removed;
    }
    for (const QPointer<QQuickItem>& item : delegates()) {
      if (std::find(before.begin(), before.end(), item) == before.end()) ++built;
    }
  }
  state.counters["delegatesBuilt"] = built;
  state.counters["delegatesRemoved"] = removed;
}
BENCHMARK(BM_HomeSameDaysReload)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw
