// The developer tools on a display of their own (xvfb-run) with Qt Quick's
// software renderer:
//   BM_LogViewFirstFrame  the log viewer, from its creation to the first
//                         frame that shows 200 client and 200 service
//                         records (goal: under 100 ms);
//   BM_LogViewSheetOpen   the same page loaded into a window and engine that
//                         are already up, as the settings window's sheet
//                         loads it, to its first frame with the records;
//   BM_JSONTreeOneLevel   a tree over a 1 MB diagnostics document, from
//                         handing it the document to the first frame of its
//                         first level (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <fstream>

#include "app/devtools/NativeLogViewModel.h"
#include "bench/common/QuickBench.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/devtools/FakeDeveloperStore.h"
#include "ui/design/JSONTreeNode.h"
#include "ui/devtools/DevToolsEngine.h"
#include "ui/devtools/DevToolsObjects.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// One log record as the runtime log and the backend write them.
JSONValue record(int i, const char* source) {
  return JSONValue::object({{"event", JSONValue(std::string(source) + ".request_finished")},
                            {"time", JSONValue("2026-03-02T09:30:" + std::to_string(10 + i % 50) + "Z")},
                            {"levelLabel", JSONValue(i % 7 == 0 ? "WARN" : "info")},
                            {"code", JSONValue(i % 7 == 0 ? "timeout" : "ok")},
                            {"operationId", JSONValue("op-" + std::to_string(i / 4))},
                            {"durationMs", JSONValue(12 + i)},
                            {"detail", JSONValue::object({{"route", JSONValue("/v1/activity")}, {"bytes", JSONValue(i * 64)}})}});
}

JSONValue document(int perSource) {
  JSONValue::Array client, backend;
  for (int i = 0; i < perSource; ++i) {
    client.push_back(record(i, "client"));
    backend.push_back(record(i, "service"));
  }
  return JSONValue::object({{"level", JSONValue("all")},
                            {"correlationId", JSONValue("")},
                            {"client", JSONValue::object({{"entries", JSONValue(std::move(client))}, {"truncated", true}})},
                            {"backend", JSONValue::object({{"entries", JSONValue(std::move(backend))}, {"truncated", false}})}});
}

struct Counted {
  explicit Counted(QQuickWidget& view) {
    QObject::connect(view.quickWindow(), &QQuickWindow::afterRendering, &view, [this] { ++frames; },
                     Qt::DirectConnection);
  }
  int frames = 0;
};

void BM_LogViewFirstFrame(benchmark::State& state) {
  quickBenchApplication();
  NativeLanguage::shared().apply("en-US");
  const JSONValue full = document(200);
  for (auto _ : state) {
    ManualExecutor executor;
    testing::FakeDeveloperStore store;
    store.diagnosticsDelay = 0ms;
    store.diagnostics = [&](const std::string&, const std::string&) { return full; };
    QElapsedTimer timer;
    timer.start();
    QQuickWidget view;
    Counted counted(view);
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    installDeveloperTools(view, store, executor);
    view.setSource(QUrl(QStringLiteral("qrc:/Kelwick/DevTools/NativeLogView.qml")));
    view.resize(560, 800);
    view.show();
    QmlLogView* logView = view.rootObject()->findChild<QmlLogView*>();
    pumpUntil(executor, [&] { return logView && logView->model().snapshot().client.size() == 200; });
    const int before = counted.frames;
    pumpUntil(executor, [&] {
      return counted.frames > before && logView->state().value(QStringLiteral("busy")).toBool() == false;
    });
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_LogViewFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LogViewSheetOpen(benchmark::State& state) {
  quickBenchApplication();
  NativeLanguage::shared().apply("en-US");
  const JSONValue full = document(200);
  ManualExecutor executor;
  testing::FakeDeveloperStore store;
  store.diagnosticsDelay = 0ms;
  store.diagnostics = [&](const std::string&, const std::string&) { return full; };
  QTemporaryDir folder;
  const QString host = folder.filePath(QStringLiteral("SheetHost.qml"));
  std::ofstream(host.toStdString()) << "import QtQuick\n"
                                       "Item {\n"
                                       "  property alias source: page.source\n"
                                       "  Loader { id: page; anchors.fill: parent }\n"
                                       "}\n";
  QQuickWidget view;
  Counted counted(view);
  view.setResizeMode(QQuickWidget::SizeRootObjectToView);
  installDeveloperTools(view, store, executor);
  view.setSource(QUrl::fromLocalFile(host));
  view.resize(560, 800);
  view.show();
  QQuickItem* root = view.rootObject();
  pumpUntil(executor, [&] { return counted.frames > 0; });
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    root->setProperty("source", QUrl(QStringLiteral("qrc:/Kelwick/DevTools/NativeLogView.qml")));
    QmlLogView* logView = root->findChild<QmlLogView*>();
    pumpUntil(executor, [&] {
      if (!logView) logView = root->findChild<QmlLogView*>();
      return logView && logView->model().snapshot().client.size() == 200;
    });
    const int before = counted.frames;
    pumpUntil(executor, [&] {
      return counted.frames > before && logView->state().value(QStringLiteral("busy")).toBool() == false;
    });
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    root->setProperty("source", QUrl());
    const int closed = counted.frames;
    pumpUntil(executor, [&] { return counted.frames > closed; });
  }
}
BENCHMARK(BM_LogViewSheetOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JSONTreeOneLevel(benchmark::State& state) {
  quickBenchApplication();
  NativeLanguage::shared().apply("en-US");
  // About 1 MB written out: a diagnostics document of many records.
  JSONValue big = document(1);
  int perSource = 1;
  while (writeJSON(big).size() < (1u << 20)) {
    perSource *= 2;
    big = document(perSource);
  }
  ManualExecutor executor;
  QQuickWidget view;
  Counted counted(view);
  prepareDevToolsEngine(*view.engine());
  view.setResizeMode(QQuickWidget::SizeRootObjectToView);
  view.setSource(QUrl(QStringLiteral("qrc:/Kelwick/Design/JSONTree.qml")));
  view.resize(560, 800);
  view.show();
  QObject* tree = view.rootObject();
  for (auto _ : state) {
    tree->setProperty("node", QVariant());
    const int settled = counted.frames;
    pumpUntil(executor, [&] { return counted.frames > settled; });
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<JSONTreeNode> root(JSONTreeNode::make(big, nullptr));
    tree->setProperty("node", QVariant::fromValue(static_cast<QObject*>(root.get())));
    const int before = counted.frames;
    pumpUntil(executor, [&] { return counted.frames > before; });
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    tree->setProperty("node", QVariant());
  }
  state.counters["bytes"] = static_cast<double>(writeJSON(big).size());
}
BENCHMARK(BM_JSONTreeOneLevel)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw

BENCHMARK_MAIN();
