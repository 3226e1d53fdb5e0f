// The detail stack's real QML (matter and record pages inside) over a fake
// detail store, in a window on a display of the test's own (Xvfb with
// openbox); the pointer and the keys come from xdotool. The pages' models
// run on a manual executor, so their reads answer when the test runs it;
// the slides are Qt Quick's own animations, in real time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/detail/FakeDetailStore.h"
#include "tests/ui/pet/QtDisplay.h"
#include "ui/design/DesignEngine.h"
#include "ui/home/DetailObjects.h"
#include "ui/workbench/WorkbenchDetailObjects.h"
#include "ui/workbench/WorkbenchView.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install("kw_ui_workbench_detail_tests");

// A matter with enough records to scroll: "r-1" is the newest.
JSONValue longMatter() {
  JSONValue::Array records;
  for (int i = 1; i <= 30; ++i) {
    records.push_back(JSONValue::object({{"cardId", JSONValue("r-" + std::to_string(i))},
                                         {"title", JSONValue("Record " + std::to_string(i))},
                                         {"startAt", JSONValue(1772400000000.0 - i * 3600000.0)},
                                         {"endAt", JSONValue(1772400000000.0 - i * 3600000.0 + 1800000.0)}}));
  }
  return JSONValue::object(
      {{"id", JSONValue("m-1")}, {"name", JSONValue("Quarterly report")}, {"records", JSONValue(std::move(records))}});
}

JSONValue batch(const std::string& id) {
  return parseJSON(R"({"batch": {"id": ")" + id + R"("}, "card": {"title": "Budget sheet", "summary": "Two rows",
                      "startAt": 1772400000000, "endAt": 1772401800000},
                      "observations": [{"startAt": 1772400000000, "summary": "Edited"}], "facts": [1]})");
}

class DetailStack : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    host = std::make_unique<QmlDetailHost>(store, executor);
    for (int i = 1; i <= 30; ++i) {
      const std::string id = "r-" + std::to_string(i);
      store.answers["activity.batch.detail"].push_back({batch(id), nullptr, 0ms});
    }
  }

  void TearDown() override {
    view.reset();
    executor.runUntilIdle();
    NativeLanguage::shared().apply("en-US");
  }

  void show() {
    view = std::make_unique<QQuickWidget>();
    prepareWorkbenchEngine(*view->engine());
    view->rootContext()->setContextProperty(QStringLiteral("detailHost"), host.get());
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Kelwick/Workbench/NativeWorkbenchDetailView.qml")));
    ASSERT_EQ(view->status(), QQuickWidget::Ready);
    view->resize(560, 720);
    view->move(40, 20);
    view->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(view->winId()), 10000));
    view->activateWindow();
    view->setFocus();
    settle();
  }

  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  void settle() { kwtest::settleFrames([&] { executor.runUntilIdle(); }); }
  void xdotool(const QStringList& arguments) {
    kwtest::runXdotool([&] { executor.runUntilIdle(); }, arguments);
    settle();
  }
  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    const QPoint screen = view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
             QStringLiteral("click"), QStringLiteral("1")});
  }

  QQuickItem* root() const { return view->rootObject(); }
  NativeWorkbenchDetailState* state() const {
    return qobject_cast<NativeWorkbenchDetailState*>(root()->property("pageState").value<QObject*>());
  }
  QQuickItem* layer(int depth) const {
    QMetaObject::invokeMethod(root(), "layerAt", Q_RETURN_ARG(QVariant, result_), Q_ARG(QVariant, depth));
    return result_.value<QQuickItem*>();
  }
  // The page a layer shows (the matter page or the record page).
  QQuickItem* page(int depth) const {
    QQuickItem* at = layer(depth);
    if (at == nullptr) return nullptr;
    auto* loader = at->property("page").value<QQuickItem*>();
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  }
  static QQuickItem* find(QQuickItem* from, const QString& name) {
    if (from == nullptr) return nullptr;
    if (from->objectName() == name && from->isVisible()) return from;
    for (QQuickItem* child : from->childItems()) {
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  QString focused() const {
    QQuickItem* item = view->quickWindow()->activeFocusItem();
    return item ? item->objectName() : QString();
  }
  // The focused item's layer depth, or -1.
  int focusedDepth() const {
    for (QQuickItem* item = view->quickWindow()->activeFocusItem(); item; item = item->parentItem()) {
      if (item->objectName().startsWith(QStringLiteral("native-detail-layer-"))) return item->property("depth").toInt();
    }
    return -1;
  }
  // The long matter's page, with the focus on its Back button.
  void openMatter() {
    store.navigation.openDetail(NativeWorkbenchDetail::makeMatter(longMatter()));
    ASSERT_TRUE(pump([&] { return page(0) != nullptr && focusedDepth() == 0; }));
    settle();
  }
  double scrollY(int depth) const {
    QQuickItem* scroll = find(page(depth), QStringLiteral("native-matter-scroll"));
    return scroll ? scroll->property("contentY").toDouble() : -1;
  }

  ManualExecutor executor;
  testing::FakeDetailStore store;
  std::unique_ptr<QmlDetailHost> host;
  std::unique_ptr<QQuickWidget> view;
  mutable QVariant result_;
};

// A push slides the new layer over the whole width in the navigation time
// while the layer below moves a quarter to the left and fades out; the
// lower layer then stays built, transparent and out of input, and a click
// where its rows lie reaches the top layer only.
TEST_F(DetailStack, ASecondPushSlidesOverTheFirstAndLeavesItTransparentAndInert) {
  show();
  openMatter();
  QQuickItem* lower = layer(0);
  const double width = lower->width();
  ASSERT_GT(width, 0);

  QQuickItem* row = find(page(0), QStringLiteral("native-matter-record-r-1"));
  ASSERT_NE(row, nullptr);
  // Sampled on every frame from the click until the layer is in place.
  std::vector<double> xs;
  std::vector<double> lowerXs;
  QPointer<QQuickItem> top;
  QObject::connect(view->quickWindow(), &QQuickWindow::afterAnimating, lower, [&] {
    if (!top) top = layer(1);
    if (!top) return;
    xs.push_back(top->x());
    lowerXs.push_back(lower->x());
  });
  QElapsedTimer timer;
  timer.start();
  click(row);
  ASSERT_EQ(store.navigation.detailPath().get().size(), 2U);
  ASSERT_TRUE(pump([&] { return top && top->x() == 0 && lower->opacity() == 0; }));
  const qint64 elapsed = timer.elapsed();
  settle();
  ASSERT_FALSE(xs.empty());
  EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [&](double x) { return x > 0 && x < width; }))
      << "the layer slides, it does not jump";
  EXPECT_TRUE(std::is_sorted(xs.rbegin(), xs.rend())) << "from the right edge towards 0, never back";
  EXPECT_TRUE(std::any_of(lowerXs.begin(), lowerXs.end(), [&](double x) { return x < 0 && x > -0.25 * width; }));
  // The slide takes the navigation time (0.18 s) from the click on, not
  // less; how much more the click's round trip adds depends on the machine.
  EXPECT_GE(elapsed, 170);

  EXPECT_DOUBLE_EQ(lower->x(), -0.25 * width);
  EXPECT_EQ(lower->opacity(), 0);
  EXPECT_FALSE(lower->isEnabled());
  EXPECT_TRUE(lower->isVisible()) << "kept in the tree";
  EXPECT_TRUE(top->isEnabled());
  EXPECT_NE(find(top, QStringLiteral("native-detail-back")), nullptr);

  // Where the lower layer's second row lies, the record page answers: no
  // further record opens.
  QQuickItem* hidden = find(page(0), QStringLiteral("native-matter-record-r-2"));
  ASSERT_NE(hidden, nullptr);
  const QPointF at = hidden->mapToScene(QPointF(hidden->width() / 2, hidden->height() / 2));
  const QPoint screen = view->mapToGlobal(QPointF(width / 2, at.y()).toPoint());
  xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
           QStringLiteral("click"), QStringLiteral("1")});
  EXPECT_EQ(store.navigation.detailPath().get().size(), 2U);
}

// Back one level slides the record away and shows the matter page as it
// was: the same page, at the scroll position it was left at.
TEST_F(DetailStack, GoingBackShowsTheFirstPageAtItsEarlierScrollPosition) {
  show();
  openMatter();
  QQuickItem* matterPage = page(0);
  QQuickItem* scroll = find(matterPage, QStringLiteral("native-matter-scroll"));
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->property("contentHeight").toDouble(), scroll->height() + 600);
  scroll->setProperty("contentY", 600.0);
  settle();
  QQuickItem* row = nullptr;
  for (int i = 1; i <= 30 && row == nullptr; ++i) {
    QQuickItem* candidate = find(matterPage, QStringLiteral("native-matter-record-r-%1").arg(i));
    if (candidate && candidate->mapToItem(scroll, QPointF(0, 0)).y() > 0) row = candidate;
  }
  click(row);
  ASSERT_TRUE(pump([&] { return layer(1) != nullptr && layer(1)->x() == 0 && focusedDepth() == 1; }));

  click(find(layer(1), QStringLiteral("native-detail-back")));
  ASSERT_TRUE(pump([&] { return state()->model()->layers(false).size() == 1 && layer(0)->opacity() == 1; }));
  ASSERT_TRUE(pump([&] { return static_cast<NativeWorkbenchDetailLayers*>(state()->layers())->count() == 1; }))
      << "the popped layer leaves once it slid out";
  EXPECT_EQ(page(0), matterPage) << "the same page, not a rebuilt one";
  EXPECT_EQ(scrollY(0), 600.0);
  EXPECT_EQ(layer(0)->x(), 0);
  EXPECT_TRUE(layer(0)->isEnabled());
}

// After each push or pop the new top layer's Back button holds the keyboard
// focus; Escape pops one level, and from one layer closes the stack.
TEST_F(DetailStack, TheTopBackButtonTakesTheFocusAndEscapeGoesBack) {
  show();
  openMatter();
  EXPECT_EQ(focused(), QStringLiteral("native-detail-close"));
  EXPECT_EQ(focusedDepth(), 0);

  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("r-1"));
  ASSERT_TRUE(pump([&] { return focusedDepth() == 1; }));
  EXPECT_EQ(focused(), QStringLiteral("native-detail-close"));

  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  ASSERT_TRUE(pump([&] { return store.navigation.detailPath().get().size() == 1 && focusedDepth() == 0; }));
  EXPECT_EQ(focused(), QStringLiteral("native-detail-close"));

  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  ASSERT_TRUE(pump([&] { return store.navigation.detailPath().get().empty(); }));
  // The closed stack stays drawn for the host's slide, out of input.
  QQuickItem* closing = find(layer(0), QStringLiteral("native-detail-close"));
  ASSERT_NE(closing, nullptr);
  EXPECT_FALSE(closing->isEnabled());
}

// A new interface language redraws the texts at once and rebuilds nothing:
// each page keeps its state (scroll position, the record read once).
TEST_F(DetailStack, ALanguageChangeKeepsEachPagesState) {
  show();
  openMatter();
  QQuickItem* matterPage = page(0);
  find(matterPage, QStringLiteral("native-matter-scroll"))->setProperty("contentY", 300.0);
  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("r-1"));
  ASSERT_TRUE(pump([&] { return find(page(1), QStringLiteral("native-activity-detail")) != nullptr; }));
  settle();
  QQuickItem* recordPage = page(1);
  QQuickItem* activity = find(recordPage, QStringLiteral("native-activity-detail"));
  const std::size_t reads = store.calls.size();

  NativeLanguage::shared().apply("zh-CN");
  settle();
  QQuickItem* close = find(layer(1), QStringLiteral("native-detail-close"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->property("text").toString(), QStringLiteral("返回"));
  QQuickItem* ask = find(recordPage, QStringLiteral("native-record-ask-brannock"));
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->property("text").toString(), QStringLiteral("和 Brannock 聊这段"));
  EXPECT_EQ(page(0), matterPage);
  EXPECT_EQ(page(1), recordPage);
  EXPECT_EQ(find(recordPage, QStringLiteral("native-activity-detail")), activity);
  EXPECT_EQ(scrollY(0), 300.0);
  EXPECT_EQ(store.calls.size(), reads) << "nothing is read again";
}


// The receipt as a conversation shows it: on screen it first asks to
// resume an unfinished undo of its token; a double click on Undo undoes
// once, and the undone receipt shows "Undone" instead of the button.
TEST_F(DetailStack, AReceiptUndoesOnceAndThenShowsUndone) {
  store.undoAnswers.push_back({std::nullopt, nullptr, 0ms});
  store.undoAnswers.push_back({JSONValue::object({{"state", JSONValue("undone")}}), nullptr, 100ms});
  view = std::make_unique<QQuickWidget>();
  prepareWorkbenchEngine(*view->engine());
  view->rootContext()->setContextProperty(QStringLiteral("detailHost"), host.get());
  view->rootContext()->setContextProperty(
      QStringLiteral("receiptCorrection"),
      QVariant::fromValue(JSONValue::object(
          {{"summary", JSONValue("Moved a record")}, {"undoToken", JSONValue("t-1")}, {"state", JSONValue("applied")}})));
  QTemporaryDir folder;
  QFile file(folder.filePath(QStringLiteral("Receipt.qml")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("import QtQuick\nimport Kelwick.Home\n"
             "Rectangle { color: \"white\"; NativeCorrectionReceipt { x: 20; y: 20; width: 360; "
             "correction: receiptCorrection } }\n");
  file.close();
  view->setResizeMode(QQuickWidget::SizeRootObjectToView);
  view->setSource(QUrl::fromLocalFile(file.fileName()));
  ASSERT_EQ(view->status(), QQuickWidget::Ready);
  view->resize(400, 140);
  view->move(40, 20);
  view->show();
  ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(view->winId()), 10000));
  settle();
  EXPECT_EQ(store.undos, std::vector<std::string>{"t-1 recovering"});
  ASSERT_NE(find(root(), QStringLiteral("native-correction-t-1")), nullptr);

  QQuickItem* undo = find(root(), QStringLiteral("native-correction-undo"));
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->property("text").toString(), QStringLiteral("Undo"));
  const QPoint screen = view->mapToGlobal(undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
  xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
  EXPECT_EQ(undo->property("text").toString(), QStringLiteral("Working…"));
  EXPECT_FALSE(undo->isEnabled());
  executor.advance(1s);
  ASSERT_TRUE(pump([&] { return find(root(), QStringLiteral("native-correction-undone")) != nullptr; }));
  EXPECT_EQ(store.undos, (std::vector<std::string>{"t-1 recovering", "t-1 pressed"}));
  EXPECT_EQ(find(root(), QStringLiteral("native-correction-undo")), nullptr);
  EXPECT_EQ(find(root(), QStringLiteral("native-correction-undone"))->property("text").toString(),
            QStringLiteral("Undone"));
}

// The layers' list as the stack's delegates see it: which layers stay (and
// keep their delegate), which slide in or out, and when everything is made
// anew. No window needed.
TEST(DetailLayers, PushesAndPopsSlideWhileReplacementsAndNewSourcesDoNot) {
  using Layers = NativeWorkbenchDetailLayers;
  const auto stack = [](std::initializer_list<const char*> cards) {
    std::vector<NativeWorkbenchDetailLayer> layers;
    for (const char* card : cards) {
      NativeWorkbenchDetailLayer layer;
      layer.depth = layers.size();
      layer.detail = NativeWorkbenchDetail::makeRecord(card);
      layer.id = nativeWorkbenchDetailLayerID(layer.depth, layer.detail);
      layers.push_back(layer);
    }
    if (!layers.empty()) layers.back().top = true;
    return layers;
  };
  // Each row as "id" with "+" entering and "-" exiting.
  const auto rows = [](const Layers& model) {
    std::vector<std::string> out;
    for (const Layers::Row& row : model.rows()) {
      out.push_back(row.id.toStdString() + (row.entering ? "+" : "") + (row.exiting ? "-" : ""));
    }
    return out;
  };
  using Strings = std::vector<std::string>;

  Layers model;
  int resets = 0;
  int removals = 0;
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });

  model.sync(stack({"a"}), true, false);
  EXPECT_EQ(rows(model), (Strings{"0:record:a"})) << "the first layer comes with the detail layer itself";
  model.sync(stack({"a", "b"}), true, false);
  EXPECT_EQ(rows(model), (Strings{"0:record:a", "1:record:b+"}));
  model.sync(stack({"a"}), true, false);
  EXPECT_EQ(rows(model), (Strings{"0:record:a", "1:record:b+-"})) << "a pop keeps the layer while it slides out";
  model.sync(stack({"a", "b"}), true, false);
  EXPECT_EQ(rows(model), (Strings{"0:record:a", "1:record:b+"})) << "pushed again while sliding out: it comes back";
  model.sync(stack({"a"}), true, false);
  model.removeExited(QStringLiteral("1:record:b"));
  EXPECT_EQ(rows(model), (Strings{"0:record:a"}));
  model.removeExited(QStringLiteral("0:record:a"));
  EXPECT_EQ(rows(model), (Strings{"0:record:a"})) << "only a layer sliding out leaves on its own";

  // The same length with another top: replaced at once, nothing slides.
  model.sync(stack({"c"}), true, false);
  EXPECT_EQ(rows(model), (Strings{"0:record:c"}));
  // With reduced motion a pop removes the layer at once.
  model.sync(stack({"c", "d"}), false, false);
  EXPECT_EQ(rows(model), (Strings{"0:record:c", "1:record:d"}));
  model.sync(stack({"c"}), false, false);
  EXPECT_EQ(rows(model), (Strings{"0:record:c"}));
  EXPECT_EQ(resets, 0) << "kept layers keep their delegates";

  // A new data source makes every delegate anew.
  const int removed = removals;
  model.sync(stack({"c"}), true, true);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(removals, removed);
  EXPECT_EQ(rows(model), (Strings{"0:record:c"}));
}

}  // namespace
}  // namespace kw
