// The chat page as the workbench shows it, on a display of its own
// (xvfb-run) with Qt Quick's software renderer, over a store that answers
// at once:
//   BM_ChatFirstFrame         from show() to the first frame drawn with a
//                             page of 200 rows loaded (goal: under 150 ms);
//                             "allRowsBuiltMs" is the time until the rows
//                             above the first screen are built as well;
//   BM_ChatUnchangedReload    the 10 s reload of the same page: the model's
//                             and the rows' work (goal: under 2 ms), with
//                             no row inserted, removed or changed
//                             ("rowChanges" counts them);
//   BM_ChatMergeVisible       a newest page of 2,000 items joining a
//                             timeline of 2,000 (half of them the same),
//                             merged and its visible sequence computed
//                             (goal: under 1 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <chrono>
#include <memory>
#include <string>

#include "bench/common/QuickBench.h"
#include "app/chatpage/NativeChatPageModel.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeChatPageStore.h"
#include "ui/chat/ChatEngine.h"
#include "ui/chat/ChatObjects.h"
#include "ui/design/DesignEngine.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

JSONValue::Array conversation(int count, int first = 0) {
  JSONValue::Array items;
  for (int i = first; i < first + count; ++i) {
    const bool user = i % 3 == 0;
    items.push_back(JSONValue::object(
        {{"kind", JSONValue("message")},
         {"createdAt", JSONValue(1772442000000.0 + i * 45000.0)},
         {"message", JSONValue::object({{"id", JSONValue("m" + std::to_string(i))},
                                        {"role", JSONValue(user ? "user" : "assistant")},
                                        {"presenceIntent", JSONValue("playful")},
                                        {"text", JSONValue(user ? "Where did I put the tape?"
                                                                : "Second box from the left, under the lamp. "
                                                                  "See https://example.com/boxes<aside>again</aside>")}})}}));
  }
  return items;
}

testing::FakeChatPageStore::Answer page(JSONValue::Array items) {
  testing::FakeChatPageStore::Answer answer;
  answer.result = JSONValue::object({{"items", JSONValue(std::move(items))}, {"nextCursor", JSONValue()}});
  answer.delay = 0ms;
  return answer;
}

void prepare(testing::FakeChatPageStore& store) {
  store.reading.isConnected = true;
  store.reading.brannockVisible = true;
  store.reading.snapshot = JSONValue::object(
      {{"character", JSONValue::object({{"state", JSONValue::object({{"currentMood", JSONValue("playful")},
                                                                     {"bond", JSONValue(63.8)}})}})}});
}

struct Page {
  Page() : host(store, executor, KW_PRESENTATION_DIR) {
    prepare(store);
    prepareDesignEngine(*view.engine());
    prepareChatEngine(*view.engine());
    view.rootContext()->setContextProperty(QStringLiteral("chatHost"), &host);
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    QObject::connect(view.quickWindow(), &QQuickWindow::afterRendering, &view, [this] { ++frames; },
                     Qt::DirectConnection);
  }
  NativeChatPageState* state() const {
    return qobject_cast<NativeChatPageState*>(view.rootObject()->property("page").value<QObject*>());
  }
  int rows() const { return state()->rows()->property("count").toInt(); }
  void waitUntil(const std::function<bool()>& until) {
    pumpUntil(executor, until);
  }

  ManualExecutor executor;
  testing::FakeChatPageStore store;
  QmlChatHost host;
  QQuickWidget view;
  int frames = 0;
};

void BM_ChatFirstFrame(benchmark::State& state) {
  quickBenchApplication();
  double allRows = 0;
  for (auto _ : state) {
    Page chat;
    chat.store.answers.push_back(page(conversation(200)));
    QElapsedTimer timer;
    timer.start();
    chat.view.setSource(QUrl(QStringLiteral("qrc:/Kelwick/Chat/NativeBrannockView.qml")));
    chat.view.resize(480, 780);
    chat.view.show();
    chat.waitUntil([&] { return chat.rows() == 200; });
    const int frames = chat.frames;
    chat.waitUntil([&] { return chat.frames > frames; });
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    QObject* log = chat.view.rootObject()->property("log").value<QObject*>();
    chat.waitUntil([&] { return log->property("builtFrom").toInt() == 0; });
    allRows += static_cast<double>(timer.nsecsElapsed()) / 1e6;
  }
  state.counters["allRowsBuiltMs"] = benchmark::Counter(allRows, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChatFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChatUnchangedReload(benchmark::State& state) {
  quickBenchApplication();
  Page chat;
  chat.store.answers.push_back(page(conversation(200)));
  chat.view.setSource(QUrl(QStringLiteral("qrc:/Kelwick/Chat/NativeBrannockView.qml")));
  chat.view.resize(480, 780);
  chat.view.show();
  chat.waitUntil([&] { return chat.rows() == 200 && chat.frames > 0; });
  auto* rows = qobject_cast<NativeChatRowsModel*>(chat.state()->rows());
  int changes = 0;
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, rows, [&] { ++changes; });
  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, rows, [&] { ++changes; });
  QObject::connect(rows, &QAbstractItemModel::rowsMoved, rows, [&] { ++changes; });
  QObject::connect(rows, &QAbstractItemModel::dataChanged, rows, [&] { ++changes; });
  for (auto _ : state) {
    chat.store.answers.push_back(page(conversation(200)));
    QElapsedTimer timer;
    timer.start();
    chat.executor.advance(10s);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["rowChanges"] = changes;
}
BENCHMARK(BM_ChatUnchangedReload)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChatMergeVisible(benchmark::State& state) {
  testing::FakeChatPageStore store;
  prepare(store);
  ManualExecutor executor;
  NativeChatPageModel model(store, executor);
  store.answers.push_back(page(conversation(2000)));
  executor.runUntilIdle();
  for (auto _ : state) {
    store.answers.push_back(page(conversation(2000, 1000)));
    auto start = std::chrono::steady_clock::now();
    executor.advance(10s);
    benchmark::DoNotOptimize(model.items());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ChatMergeVisible)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw
