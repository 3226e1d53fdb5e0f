// The workbench window as the program shows it, on a display of its own
// (xvfb-run) with Qt Quick's software renderer:
//   BM_WorkbenchBuild          the window's content made (QML compiled and
//                              created), as the program does at launch;
//   BM_WorkbenchShowFirstFrame from show() to the shell's first frame
//                              drawn (goal: under 200 ms);
//   BM_WorkbenchTabSwitch      a tab switch to its next frame drawn (goal:
//                              under one 16 ms frame), with no page built
//                              ("built" counts pages built while timing).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "store/NativeWorkbenchStore.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSONValue.h"
#include "support/localization/NativeLanguage.h"
#include "ui/workbench/WorkbenchPageHost.h"
#include "ui/workbench/WorkbenchView.h"

namespace kw {
namespace {

class BenchStore final : public NativeWorkbenchStore {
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

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_workbench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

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
  application();
  for (auto _ : state) {
    BenchStore store;
    ManualExecutor executor;
    WorkbenchView view(store, NativeLanguage::shared(), executor);
    benchmark::DoNotOptimize(view.rootObject());
  }
}
BENCHMARK(BM_WorkbenchBuild)->Unit(benchmark::kMillisecond);

void BM_WorkbenchShowFirstFrame(benchmark::State& state) {
  application();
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
  application();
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

}  // namespace
}  // namespace kw
