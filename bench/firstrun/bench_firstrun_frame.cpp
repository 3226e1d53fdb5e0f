// The first-run frame as the workbench shows it, on a display of its own
// (xvfb-run) with Qt Quick's software renderer:
//   BM_FirstRunFrameFirstFrame  the onboarding page on its about-you step
//                               (frame, bubble, sprite, both questions)
//                               made from its QML and shown, to its first
//                               frame drawn (goal: under 100 ms). The sprite
//                               is read from the staged presentation
//                               folder; after the first pass it comes from
//                               the loader's cache, as on every later page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QQuickWindow>
#include <set>
#include <string>

#include "bench/common/QuickBench.h"
#include "store/NativeFirstRunStore.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeFirstRunStore.h"
#include "ui/design/DesignEngine.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/FirstRunObjects.h"

namespace kw {
namespace {

void BM_FirstRunFrameFirstFrame(benchmark::State& state) {
  quickBenchApplication();
  NativeLanguage::shared().apply("zh-CN");
  testing::FakeFirstRunStore store;
  store.state.isConnected = true;
  store.state.interfaceLanguage = "zh-CN";
  store.state.presentationRoot = KW_PRESENTATION_DIR;
  OnboardingView view;
  view.generation = "g";
  view.revision = 1;
  view.chapter = OnboardingView::Chapter::trust;
  store.state.onboardingState = view;
  store.state.backendCapabilities = std::set<std::string>{"onboarding.address", "onboarding.occupation"};
  store.state.onboardingAddress = OnboardingAddressView::Status::unanswered;
  store.state.onboardingOccupation = OnboardingOccupationView::Status::unanswered;
  ManualExecutor executor;
  QmlFirstRunHost host(store, executor);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QQuickWidget widget;
    prepareDesignEngine(*widget.engine());
    prepareFirstRunEngine(*widget.engine());
    widget.rootContext()->setContextProperty(QStringLiteral("firstRunHost"), &host);
    widget.setResizeMode(QQuickWidget::SizeRootObjectToView);
    widget.resize(480, 780);
    int frames = 0;
    QObject::connect(widget.quickWindow(), &QQuickWindow::afterRendering, &widget, [&frames] { ++frames; },
                     Qt::DirectConnection);
    widget.setSource(QUrl(QStringLiteral("qrc:/Kelwick/FirstRun/NativeOnboardingContent.qml")));
    widget.show();
    while (frames == 0) {
      executor.runUntilIdle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    widget.hide();
  }
}
BENCHMARK(BM_FirstRunFrameFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw
