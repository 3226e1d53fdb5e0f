// The home page's real QML over a fake store, in a window on a display of
// the test's own (Xvfb with openbox). The pointer comes from xdotool. The
// page's model runs on a manual executor: its loads answer when the test
// runs the executor, and its 30 s timer only when the test advances
// virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/home/NativeHomeModel.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/home/FakeHomeStore.h"
#include "tests/ui/pet/QtDisplay.h"
#include "ui/design/DesignEngine.h"
#include "ui/home/HomeEngine.h"
#include "selfcheck/NativePerformanceObservation.h"
#include "ui/design/PerformanceAnchors.h"
#include "ui/home/HomeObjects.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install("kw_ui_home_tests");

JSONValue text(const std::string& value) { return JSONValue(value); }

JSONValue strings(std::initializer_list<const char*> values) {
  JSONValue::Array array;
  for (const char* value : values) array.emplace_back(value);
  return JSONValue(std::move(array));
}

// Long enough to take three lines or more at any width the tests use.
const std::string longCheckpoint =
    "Drafted the summary section and the first two tables, then went back over the budget figures with the "
    "finance sheet, found two rows that disagree and left a note for Mira to check them before the review "
    "tomorrow morning, after which the remaining charts still need their captions and sources.";

JSONValue thing(const std::string& key, const std::string& name, const std::string& tag, const std::string& status,
                JSONValue::Object extra = {}) {
  JSONValue::Object fields{{"key", text(key)},
                           {"name", text(name)},
                           {"mainTag", tag.empty() ? JSONValue() : text(tag)},
                           {"status", text(status)},
                           {"checkpoint", text("")},
                           {"matterIds", strings({})},
                           {"cardIds", strings({})},
                           {"blockerTag", JSONValue()},
                           {"timeTag", JSONValue()}};
  for (auto& [member, value] : extra) fields[member] = std::move(value);
  return JSONValue(std::move(fields));
}

JSONValue matter(const std::string& id, const std::string& name, JSONValue completedAt = JSONValue(),
                 const std::string& checkpoint = "") {
  return JSONValue::object({{"id", text(id)},
                            {"name", text(name)},
                            {"checkpoint", text(checkpoint)},
                            {"completedAt", std::move(completedAt)},
                            {"records", JSONValue(JSONValue::Array{})}});
}

// The featured day: a thing with a long checkpoint, a blocker and a time
// tag, the just-seen entry of its matter under it, another open thing, and
// five finished things.
JSONValue featuredDay() {
  JSONValue::Array things{
      thing("t1", "Quarterly report", "Work", "open",
            {{"checkpoint", text(longCheckpoint)},
             {"matterIds", strings({"m1"})},
             {"blockerTag", text("needs_decision")},
             {"timeTag", JSONValue::object({{"kind", text("continued")}})}}),
      thing("t2", "Dentist", "Home", "open", {{"matterIds", strings({"m2"})}}),
  };
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    things.push_back(thing("d" + n, "Finished " + n, i % 2 ? "Work" : "Home", "done", {{"cardIds", strings({"c-d"})}}));
  }
  return JSONValue::object(
      {{"logicalDay", text("2026-03-02")},
       {"presentation", JSONValue::object({{"things", JSONValue(std::move(things))}})},
       {"matters", JSONValue(JSONValue::Array{matter("m1", "Quarterly report"), matter("m2", "Dentist")})},
       {"justSeen", JSONValue(JSONValue::Array{JSONValue::object({{"matterId", text("m1")},
                                                                  {"cardId", text("c1")},
                                                                  {"name", text("Budget sheet")},
                                                                  {"checkpoint", text("")}})})}});
}

// A day that is not featured, in the plain form, with one open matter.
JSONValue plainDay() {
  return JSONValue::object(
      {{"logicalDay", text("2026-03-01")},
       {"matters", JSONValue(JSONValue::Array{matter("p1", "Tax return", JSONValue(), longCheckpoint)})},
       {"justSeen", JSONValue(JSONValue::Array{})}});
}

JSONValue emptyDay(const std::string& logicalDay) {
  return JSONValue::object({{"logicalDay", text(logicalDay)},
                            {"matters", JSONValue(JSONValue::Array{})},
                            {"justSeen", JSONValue(JSONValue::Array{})}});
}

testing::FakeHomeStore::Answer daysAnswer(JSONValue::Array days, JSONValue cursor = JSONValue()) {
  return {JSONValue::object({{"days", JSONValue(std::move(days))}, {"nextCursor", std::move(cursor)}}), std::nullopt,
          0ms};
}

class HomePage : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    store.reading.isConnected = true;
    store.reading.workspaceVisible = true;
    store.lastDays = daysAnswer({featuredDay(), plainDay()});
    host = std::make_unique<QmlHomeHost>(store, executor);
  }

  void TearDown() override {
    view.reset();
    executor.runUntilIdle();
  }

  // Shows the page and waits until its first load is drawn.
  void show(int width = 560, int height = 900) {
    view = std::make_unique<QQuickWidget>();
    prepareDesignEngine(*view->engine());
    prepareHomeEngine(*view->engine());
    view->rootContext()->setContextProperty(QStringLiteral("homeHost"), host.get());
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Kelwick/Home/NativeHomeView.qml")));
    ASSERT_EQ(view->status(), QQuickWidget::Ready);
    view->resize(width, height);
    view->move(40, 20);
    view->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(view->winId()), 10000));
    ASSERT_TRUE(pump([&] { return state() && state()->model() && state()->model()->loaded() && !state()->loading(); }));
    settle();
  }

  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  void settle() { kwtest::settleFrames([&] { executor.runUntilIdle(); }); }
  // Clicks `item` at `local` (its centre by default).
  void click(QQuickItem* item, std::optional<QPointF> local = std::nullopt) {
    ASSERT_NE(item, nullptr);
    settle();
    const QPointF at = local.value_or(QPointF(item->width() / 2, item->height() / 2));
    const QPoint screen = view->mapToGlobal(item->mapToScene(at).toPoint());
    kwtest::runXdotool([&] { executor.runUntilIdle(); },
                       {QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    settle();
  }

  QQuickItem* root() const { return view->rootObject(); }
  NativeHomePageState* state() const {
    return qobject_cast<NativeHomePageState*>(root()->property("page").value<QObject*>());
  }
  static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& into) {
    if (from->objectName() == name) into.push_back(from);
    for (QQuickItem* child : from->childItems()) collect(child, name, into);
  }
  // The visible item named `name` inside `within` (the page by default).
  QQuickItem* item(const QString& name, QQuickItem* within = nullptr) const {
    std::vector<QQuickItem*> found;
    collect(within ? within : root(), name, found);
    for (QQuickItem* candidate : found) {
      if (candidate->isVisible()) return candidate;
    }
    return nullptr;
  }
  QQuickItem* dayDelegate(const QString& logicalDay) const { return item(QStringLiteral("native-day-") + logicalDay); }
  // Scrolls the page so that `target` lies in the window.
  void reveal(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    auto* scroll = root()->property("scroll").value<QQuickItem*>();
    QQuickItem* content = scroll->property("contentItem").value<QQuickItem*>();
    const double y = target->mapToItem(content, QPointF(0, 0)).y();
    const double most = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
    scroll->setProperty("contentY", std::clamp(y - 40, 0.0, most));
    settle();
  }
  // Back from a detail page; the page loads again and answers.
  void goBack() {
    store.navigation.setDetailPath({});
    ASSERT_TRUE(pump([&] { return state()->visible() && !state()->loading(); }));
    settle();
  }

  ManualExecutor executor;
  testing::FakeHomeStore store;
  std::unique_ptr<QmlHomeHost> host;
  std::unique_ptr<QQuickWidget> view;
};

// The row's content takes no clicks: the name, the gap between the name's
// end and the time tag, the padding, the checkpoint and the chip all open
// the thing, each once. A just-seen line under a row opens its own matter.
TEST_F(HomePage, ATapAnywhereInARowOpensItOnce) {
  show();
  const NativeWorkbenchDetail report = NativeWorkbenchDetail::makeMatter(matter("m1", "Quarterly report"));
  struct Case {
    const char* what;
    const char* row;
    const char* part;  // a child of the row to aim at, or "" for a point of the row
    std::function<QPointF(QQuickItem& target)> at;
    NativeWorkbenchDetail opens;
  };
  const auto centre = [](QQuickItem& target) { return QPointF(target.width() / 2, target.height() / 2); };
  const std::vector<Case> cases{
      {"the name", "native-day-thing-t1", "name", centre, report},
      {"the gap before the time tag", "native-day-thing-t1", "timeTag",
       [](QQuickItem& target) { return QPointF(-10, target.height() / 2); }, report},
      {"the top left padding", "native-day-thing-t1", "", [](QQuickItem&) { return QPointF(3, 3); }, report},
      {"the bottom right corner", "native-day-thing-t1", "",
       [](QQuickItem& target) { return QPointF(target.width() - 3, target.height() - 3); }, report},
      {"the checkpoint", "native-day-thing-t1", "checkpoint", centre, report},
      {"the blocker chip", "native-day-thing-t1", "chip", centre, report},
      {"a compact row's gap", "native-matter-p1", "",
       [](QQuickItem& target) { return QPointF(target.width() - 20, 10); },
       NativeWorkbenchDetail::makeMatter(matter("p1", "Tax return", JSONValue(), longCheckpoint))},
      {"a just-seen line", "native-just-seen-c1", "", centre, report},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QQuickItem* row = item(QString::fromLatin1(c.row));
    ASSERT_NE(row, nullptr);
    reveal(row);
    QQuickItem* target = *c.part ? item(QString::fromLatin1(c.part), row) : row;
    ASSERT_NE(target, nullptr);
    click(target, c.at(*target));
    ASSERT_EQ(store.navigation.detailPath().get().size(), 1U);
    EXPECT_EQ(store.navigation.detailPath().get().front(), c.opens);
    goBack();
  }
}

// The done toggle shows the finished things; a reload keeps the day's
// delegate and so its expansion, whether the same days come back or a new
// day comes in front of it.
// While a performance run observes the program, the page reports the
// matters it shows as its model gives them.
TEST_F(HomePage, ThePageReportsWhatItShowsToAPerformanceRun) {
  auto observation = std::make_shared<NativePerformanceObservation>(executor, NativeProcessTree::system());
  QmlPerformanceObservation::install(observation);
  store.lastDays = daysAnswer({featuredDay(), plainDay()});
  show();
  ASSERT_TRUE(pump([&] { return observation->page("todo") != nullptr && state()->loaded(); }));
  settle();
  const JSONValue* reported = observation->page("todo");
  EXPECT_EQ(*reported, state()->model()->performanceContents());
  EXPECT_FALSE(reported->list("matterNames").empty());
  EXPECT_FALSE(reported->flag("loading", true));
  QmlPerformanceObservation::install({});
}

TEST_F(HomePage, TheDoneListStaysExpandedThroughReloadsThatKeepTheDay) {
  struct Case {
    const char* what;
    JSONValue::Array reloaded;
  };
  const std::vector<Case> cases{
      {"the same days", {featuredDay(), plainDay()}},
      {"a new empty day in front", {emptyDay("2026-03-03"), featuredDay(), plainDay()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.reset();
    executor.runUntilIdle();
    store.lastDays = daysAnswer({featuredDay(), plainDay()});
    show();
    QQuickItem* toggle = item(QStringLiteral("native-day-done-2026-03-02"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(item(QStringLiteral("native-day-thing-d1")), nullptr) << "collapsed at first";
    reveal(toggle);
    click(toggle);
    ASSERT_NE(item(QStringLiteral("native-day-thing-d1")), nullptr);
    EXPECT_NE(item(QStringLiteral("native-day-thing-d5")), nullptr);

    QPointer<QQuickItem> featured = dayDelegate(QStringLiteral("2026-03-02"));
    QPointer<QQuickItem> plain = dayDelegate(QStringLiteral("2026-03-01"));
    ASSERT_TRUE(featured && plain);
    const std::size_t reads = store.callsOf("matters.days").size();
    store.lastDays = daysAnswer(c.reloaded);
    store.change([](NativeHomeReading& r) { ++r.activityDataRevision; });
    ASSERT_TRUE(pump([&] { return store.callsOf("matters.days").size() > reads && !state()->loading(); }));
    settle();

    EXPECT_TRUE(featured && plain) << "a kept day's delegate was destroyed";
    EXPECT_EQ(dayDelegate(QStringLiteral("2026-03-02")), featured.data());
    EXPECT_EQ(dayDelegate(QStringLiteral("2026-03-01")), plain.data());
    EXPECT_TRUE(featured && featured->property("doneExpanded").toBool());
    EXPECT_NE(item(QStringLiteral("native-day-thing-d1")), nullptr);
  }
}

// A checkpoint longer than three lines: two lines in the roomy form (the
// featured card), one in the compact form, the last one cut with an
// ellipsis; the row's name, which fits, is not cut.
TEST_F(HomePage, ALongCheckpointShowsTwoLinesRoomyAndOneCompactEndingInAnEllipsis) {
  show();
  struct Case {
    const char* row;
    int lines;
  };
  for (const Case& c : {Case{"native-day-thing-t1", 2}, Case{"native-matter-p1", 1}}) {
    SCOPED_TRACE(c.row);
    QQuickItem* checkpoint = item(QStringLiteral("checkpoint"), item(QString::fromLatin1(c.row)));
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_EQ(checkpoint->property("lineCount").toInt(), c.lines);
    EXPECT_TRUE(checkpoint->property("truncated").toBool());
    EXPECT_EQ(checkpoint->property("elide").toInt(), static_cast<int>(Qt::ElideRight));
    // The text is laid out to the full width and cut there, not clipped by
    // its row: the lines shown fit the row.
    const double lineHeight = checkpoint->property("contentHeight").toDouble() / c.lines;
    EXPECT_LT(checkpoint->height(), lineHeight * (c.lines + 0.5));
    EXPECT_GT(checkpoint->width(), 200);
    // The name beside it has room and stays whole.
    QQuickItem* name = item(QStringLiteral("name"), item(QString::fromLatin1(c.row)));
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->property("truncated").toBool());
  }
}

}  // namespace
}  // namespace kw
