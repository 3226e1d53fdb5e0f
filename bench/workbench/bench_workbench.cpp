// The workbench window as the program shows it, on a display of its own
// (xvfb-run) with Qt Quick's software renderer:
//   BM_WorkbenchBuild          the window's content made (QML compiled and
//                              created), as the program does at launch;
//   BM_WorkbenchShowFirstFrame from show() to the shell's first frame
//                              drawn (goal: under 200 ms);
//   BM_WorkbenchTabSwitch      a tab switch to its next frame drawn (goal:
//                              under one 16 ms frame), with no page built
//                              ("built" counts pages built while timing).
//   BM_WorkbenchPageSwitch     the same between the real chat page (a
//                              conversation of 30 messages) and the real
//                              home page (a week of matters); "switch_ms"
//                              is the mean of the switch alone before its
//                              frame is drawn, "slowest_ms" the slowest
//                              switch with its frame.
//   BM_WorkbenchTabClick       the same pages switched by a mouse click on
//                              the tab button, delivered as the window
//                              delivers it: "shown_ms" is the mean time from
//                              the press to the page shown, "stale_frames"
//                              how many frames per click were drawn before
//                              the page showed (0 when the click's own turn
//                              shows it).
//   BM_WorkbenchDetailPush     the detail stack's push of a record page with
//                              50 observations over a matter page: the time
//                              of its slowest frame while the record slides
//                              in (goal: every frame under 16 ms); "mean" is
//                              the mean frame, "frames" how many were drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQmlContext>
#include <QQuickWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "bench/common/QuickBench.h"
#include "store/NativeChatPageStore.h"
#include "store/NativeHomeStore.h"
#include "store/NativeWorkbenchStore.h"
#include "support/async/ManualExecutor.h"
#include "tests/app/detail/FakeDetailStore.h"
#include "ui/home/DetailObjects.h"
#include "support/json/JSONValue.h"
#include "support/localization/NativeLanguage.h"
#include "ui/workbench/WorkbenchPageHost.h"
#include "ui/workbench/WorkbenchView.h"

namespace kw {
namespace {

class BenchStore : public NativeWorkbenchStore {
 public:
  BenchStore() {
    state.isConnected = true;
    state.interfaceLanguage = "zh-CN";
    state.settings = JSONValue::object({{"onboarding", JSONValue::object({{"completedAt", JSONValue(1.0)}})}});
    state.snapshot = JSONValue::object({{"persistentT1", JSONValue::object({{"count", JSONValue(3.0)}})}});
  }
  NativeWorkbenchState state;
  NativeWorkbenchNavigation navigation;
  NativeWorkbenchState workbenchState() const override { return state; }
  ObserverSubscription onWorkbenchWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
  void clearError() override {}
  void endOccupationAfterImport() override {}
  void setWorkbenchTab(NativeWorkbenchTab tab) override { navigation.setTab(tab); }
  void openReview() override {}
  void captureAnalytics(std::string_view, JSONValue::Object) override {}
  Task<JSONValue> invoke(std::string, JSONValue::Object) override { co_return JSONValue::object({}); }
  Task<void> refresh(bool) override { co_return; }
  void showError(const std::exception_ptr&, const std::string&) override {}

 private:
  WillChangeSignal willChange_;
};

// Frames the view has drawn.
struct FrameCount {
  explicit FrameCount(WorkbenchView& view) {
    QObject::connect(view.quickWindow(), &QQuickWindow::afterRendering, &view, [this] { ++frames; },
                     Qt::DirectConnection);
  }
  int frames = 0;
};

void waitForFrame(ManualExecutor& executor, FrameCount& count, int after) {
  while (count.frames <= after) {
    executor.runUntilIdle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

void BM_WorkbenchBuild(benchmark::State& state) {
  quickBenchApplication();
  for (auto _ : state) {
    BenchStore store;
    ManualExecutor executor;
    WorkbenchView view(store, NativeLanguage::shared(), executor);
    benchmark::DoNotOptimize(view.rootObject());
  }
}
BENCHMARK(BM_WorkbenchBuild)->Unit(benchmark::kMillisecond);

void BM_WorkbenchShowFirstFrame(benchmark::State& state) {
  quickBenchApplication();
  for (auto _ : state) {
    BenchStore store;
    ManualExecutor executor;
    WorkbenchView view(store, NativeLanguage::shared(), executor);
    view.resize(480, 780);
    FrameCount count(view);
    QElapsedTimer timer;
    timer.start();
    view.show();
    waitForFrame(executor, count, 0);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    view.hide();
  }
}
BENCHMARK(BM_WorkbenchShowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WorkbenchTabSwitch(benchmark::State& state) {
  quickBenchApplication();
  BenchStore store;
  ManualExecutor executor;
  WorkbenchView view(store, NativeLanguage::shared(), executor);
  view.resize(480, 780);
  FrameCount count(view);
  view.show();
  waitForFrame(executor, count, 0);
  auto* host = view.rootObject()->findChild<WorkbenchPageHost*>();
  // Both pages exist before timing: a switch then only shows and hides.
  for (NativeWorkbenchTab tab : {NativeWorkbenchTab::brannock, NativeWorkbenchTab::todo}) {
    const int frames = count.frames;
    store.setWorkbenchTab(tab);
    waitForFrame(executor, count, frames);
  }
  const int built = host->builtCount();
  bool chat = true;
  for (auto _ : state) {
    const int frames = count.frames;
    QElapsedTimer timer;
    timer.start();
    store.setWorkbenchTab(chat ? NativeWorkbenchTab::brannock : NativeWorkbenchTab::todo);
    waitForFrame(executor, count, frames);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    chat = !chat;
  }
  state.counters["built"] = host->builtCount() - built;
}
BENCHMARK(BM_WorkbenchTabSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

// The store of a connected profile whose chat holds 30 messages and whose
// home page shows a week of matters: the pages the program keeps.
class ShellStore final : public BenchStore, public NativeChatPageStore, public NativeHomeStore {
 public:
  ShellStore() {
    state.interfaceLanguage = "en-US";
    chat.isConnected = true;
    chat.brannockVisible = true;
    home.isConnected = true;
    home.workspaceVisible = true;
    navigationForward_ = navigation.onWillChange([this] { homeWillChange_.send(); });
  }
  NativeChatPageReading chat;
  NativeHomeReading home;

  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
  NativeChatPageReading chatPageReading() const override { return chat; }
  ObserverSubscription onChatPageWillChange(std::function<void()> observer) override {
    return chatWillChange_.subscribe(std::move(observer));
  }
  NativePageCommands& pageCommands() override { return *this; }
  void clearComposerSendFrame() override {}
  void clearChatReveal() override {}
  void recordFailure(std::string_view, std::string_view, const std::exception_ptr&, std::string_view) override {}

  NativeHomeReading homeReading() const override {
    NativeHomeReading now = home;
    now.tab = navigation.tab().get();
    now.detailOpen = !navigation.detailPath().get().empty();
    return now;
  }
  ObserverSubscription onHomeWillChange(std::function<void()> observer) override {
    return homeWillChange_.subscribe(std::move(observer));
  }
  std::filesystem::path homePresentationRoot() const override { return {}; }

  Task<JSONValue> invoke(std::string name, JSONValue::Object) override {
    if (name == "chat.recent") co_return JSONValue::object({{"items", messages()}, {"nextCursor", JSONValue()}});
    if (name == "matters.days") co_return JSONValue::object({{"days", days()}, {"nextCursor", JSONValue()}});
    co_return JSONValue::object({{"items", JSONValue(JSONValue::Array{})}});
  }

 private:
  static JSONValue messages() {
    JSONValue::Array items;
    for (int i = 0; i < 30; ++i) {
      const bool user = i % 2 == 0;
      items.push_back(JSONValue::object(
          {{"kind", JSONValue("message")},
           {"createdAt", JSONValue(1772442000000.0 + i * 60000.0)},
           {"message", JSONValue::object({{"id", JSONValue("m" + std::to_string(i))},
                                          {"role", JSONValue(user ? "user" : "assistant")},
                                          {"text", JSONValue(user ? "Which draft did I send to Mara yesterday?"
                                                                  : "The second one, with the shorter summary and "
                                                                    "the chart moved to the end.")}})}}));
    }
    return JSONValue(std::move(items));
  }
  static JSONValue days() {
    JSONValue::Array week;
    for (int d = 0; d < 7; ++d) {
      JSONValue::Array matters;
      for (int m = 0; m < 5; ++m) {
        const std::string id = "d" + std::to_string(d) + "m" + std::to_string(m);
        matters.push_back(JSONValue::object({{"id", JSONValue(id)},
                                             {"name", JSONValue("Quarterly report, part " + std::to_string(m))},
                                             {"checkpoint", JSONValue("Waiting for the numbers from finance")},
                                             {"records", JSONValue(JSONValue::Array{})}}));
      }
      week.push_back(JSONValue::object(
          {{"logicalDay", JSONValue("2026-03-1" + std::to_string(9 - d))}, {"matters", JSONValue(std::move(matters))}}));
    }
    return JSONValue(std::move(week));
  }

  WillChangeSignal chatWillChange_;
  WillChangeSignal homeWillChange_;
  ObserverSubscription navigationForward_;
};

// The workbench over the shell store at the performance run's size, both
// pages built, their reads answered and drawn.
struct ShellBench {
  ShellBench() : view(store, NativeLanguage::shared(), executor), count(view) {
    view.resize(430, 904);
    view.show();
    waitForFrame(executor, count, 0);
    host = view.rootObject()->findChild<WorkbenchPageHost*>();
    for (int pass = 0; pass < 3; ++pass) {
      for (NativeWorkbenchTab tab : {NativeWorkbenchTab::brannock, NativeWorkbenchTab::todo}) {
        const int frames = count.frames;
        store.setWorkbenchTab(tab);
        executor.advance(std::chrono::milliseconds(200));
        waitForFrame(executor, count, frames);
      }
    }
  }
  ShellStore store;
  ManualExecutor executor;
  WorkbenchView view;
  FrameCount count;
  WorkbenchPageHost* host = nullptr;
};

void BM_WorkbenchPageSwitch(benchmark::State& state) {
  quickBenchApplication();
  ShellBench bench;
  auto& [store, executor, view, count, host] = bench;
  const int built = host->builtCount();
  bool chat = true;
  double switching = 0;
  double slowest = 0;
  for (auto _ : state) {
    const int frames = count.frames;
    QElapsedTimer timer;
    timer.start();
    store.setWorkbenchTab(chat ? NativeWorkbenchTab::brannock : NativeWorkbenchTab::todo);
    executor.runUntilIdle();
    switching += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    waitForFrame(executor, count, frames);
    const double taken = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    slowest = std::max(slowest, taken * 1e3);
    state.SetIterationTime(taken);
    chat = !chat;
  }
  state.counters["built"] = host->builtCount() - built;
  state.counters["switch_ms"] = state.iterations() > 0 ? switching / static_cast<double>(state.iterations()) : 0;
  state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_WorkbenchPageSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

// Presses and releases the left button at the centre of `item`, through the
// widget's own event delivery, as the window system's click comes.
void click(WorkbenchView& view, QQuickItem& item) {
  const QPointF point = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
  const QPointF global = view.mapToGlobal(point);
  QMouseEvent press(QEvent::MouseButtonPress, point, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, point, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &release);
}

// The tab button on screen, found in the scene: the row rebuilds its buttons
// when the selection moves, and a released one leaves the scene.
QQuickItem* tabButton(QQuickItem* item, const QString& name) {
  if (item->objectName() == name && item->isVisible()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = tabButton(child, name)) return found;
  }
  return nullptr;
}
QQuickItem* tabButton(WorkbenchView& view, const QString& name) {
  return tabButton(view.quickWindow()->contentItem(), name);
}

void BM_WorkbenchTabClick(benchmark::State& state) {
  quickBenchApplication();
  ShellBench bench;
  auto& [store, executor, view, count, host] = bench;
  if (host == nullptr || tabButton(view, QStringLiteral("native-tab-brannock")) == nullptr) {
    state.SkipWithError("no tab buttons");
    return;
  }
  const int built = host->builtCount();
  bool chat = true;
  double shown = 0;
  int stale = 0;
  for (auto _ : state) {
    const char* tab = chat ? "brannock" : "todo";
    QQuickItem* button = tabButton(view, QStringLiteral("native-tab-") + QString::fromLatin1(tab));
    if (button == nullptr) {
      state.SkipWithError("the tab button went missing");
      break;
    }
    if (state.range(0) > 0) {
      executor.post([busy = std::chrono::milliseconds(state.range(0))] {
        const auto until = std::chrono::steady_clock::now() + busy;
        while (std::chrono::steady_clock::now() < until) {
        }
      });
    }
    const int frames = count.frames;
    QElapsedTimer timer;
    timer.start();
    click(view, *button);
    // The window's events (its frames among them) come before the main
    // executor's next turn, as in the program's event loop.
    while (!host->page(QString::fromLatin1(tab))->isVisible()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      executor.runUntilIdle();
    }
    shown += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    stale += count.frames - frames;
    waitForFrame(executor, count, count.frames);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    chat = !chat;
  }
  const auto clicks = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["built"] = host->builtCount() - built;
  state.counters["shown_ms"] = shown / clicks;
  state.counters["stale_frames"] = stale / clicks;
}
BENCHMARK(BM_WorkbenchTabClick)->Arg(0)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// A matter of 20 records, and the record "c-1" with 50 observations.
JSONValue benchMatter() {
  JSONValue::Array records;
  for (int i = 1; i <= 20; ++i) {
    records.push_back(JSONValue::object({{"cardId", JSONValue("c-" + std::to_string(i))},
                                         {"title", JSONValue("Record " + std::to_string(i))},
                                         {"startAt", JSONValue(1772400000000.0 - i * 3600000.0)},
                                         {"endAt", JSONValue(1772400000000.0 - i * 3600000.0 + 1800000.0)}}));
  }
  return JSONValue::object({{"id", JSONValue("m-1")}, {"name", JSONValue("Quarterly report")},
                            {"records", JSONValue(std::move(records))}});
}

JSONValue benchRecord() {
  JSONValue::Array observations;
  for (int i = 0; i < 50; ++i) {
    observations.push_back(JSONValue::object({{"startAt", JSONValue(1772400000000.0 + i * 60000.0)},
                                              {"endAt", JSONValue(1772400000000.0 + (i + 1) * 60000.0)},
                                              {"summary", JSONValue("Spreadsheet: budget, row " + std::to_string(i))}}));
  }
  return JSONValue::object(
      {{"batch", JSONValue::object({{"id", JSONValue("c-1")}})},
       {"card", JSONValue::object({{"title", JSONValue("Checked the budget sheet")},
                                   {"summary", JSONValue("Two rows disagree.")},
                                   {"startAt", JSONValue(1772400000000.0)},
                                   {"endAt", JSONValue(1772403000000.0)},
                                   {"category", JSONValue("coding")}})},
       {"observations", JSONValue(std::move(observations))},
       {"facts", JSONValue(JSONValue::Array{JSONValue(1.0)})}});
}

void BM_WorkbenchDetailPush(benchmark::State& state) {
  quickBenchApplication();
  testing::FakeDetailStore store;
  ManualExecutor executor;
  QmlDetailHost host(store, executor);
  QQuickWidget view;
  prepareWorkbenchEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("detailHost"), &host);
  view.setResizeMode(QQuickWidget::SizeRootObjectToView);
  view.setSource(QUrl(QStringLiteral("qrc:/Kelwick/Workbench/NativeWorkbenchDetailView.qml")));
  view.resize(480, 780);
  int frames = 0;
  QObject::connect(view.quickWindow(), &QQuickWindow::afterRendering, &view, [&] { ++frames; }, Qt::DirectConnection);
  const NativeWorkbenchDetail matter = NativeWorkbenchDetail::makeMatter(benchMatter());
  store.navigation.openDetail(matter);
  view.show();
  QQuickItem* root = view.rootObject();
  auto layers = [&] { return root->property("layerRepeater").value<QQuickItem*>()->property("count").toInt(); };
  auto layer = [&](int depth) {
    QVariant result;
    QMetaObject::invokeMethod(root, "layerAt", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, depth));
    return result.value<QQuickItem*>();
  };
  auto until = [&](const std::function<bool()>& done) {
    while (!done()) {
      executor.runUntilIdle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  };
  until([&] { return layers() == 1 && frames > 0; });
  double totalFrames = 0;
  double totalTime = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.navigation.setDetailPath({matter});
    until([&] { return layers() == 1 && layer(0) && layer(0)->opacity() == 1 && layer(0)->x() == 0; });
    store.answers["activity.batch.detail"].push_back({benchRecord(), nullptr, std::chrono::milliseconds(0)});
    store.answers["matters.distribution"].push_back({JSONValue::object({}), nullptr, std::chrono::milliseconds(0)});
    store.answers["worklines.distribution"].push_back({JSONValue::object({}), nullptr, std::chrono::milliseconds(0)});
    state.ResumeTiming();
    // Every pass of the event loop that draws a frame does that frame's
    // whole work (animation, the record's read, layout, drawing) on this
    // thread: its time is the frame's cost.
    store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("c-1"));
    double slowest = 0;
    QQuickItem* top = nullptr;
    while (true) {
      const int before = frames;
      QElapsedTimer timer;
      timer.start();
      executor.runUntilIdle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
      if (frames > before) {
        slowest = std::max(slowest, elapsed);
        totalTime += elapsed;
        totalFrames += 1;
      }
      if (top == nullptr) top = layer(1);
      if (top && top->x() == 0 && layer(0)->opacity() == 0 && frames > before) break;
    }
    state.SetIterationTime(slowest);
  }
  state.counters["mean_ms"] = totalFrames > 0 ? totalTime / totalFrames * 1e3 : 0;
  state.counters["frames"] = benchmark::Counter(totalFrames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorkbenchDetailPush)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw
