// The performance anchors in a window on a display of the test's own: what
// a page reports and where a control lies, as the performance run reads
// them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStandardItemModel>
#include <QWindow>
#include <memory>

#include "selfcheck/NativePerformanceObservation.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/QtDisplay.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/PerformanceAnchors.h"

namespace kw {
namespace {

kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install("kw_ui_design_anchor_tests");

constexpr int kRowRole = Qt::UserRole + 1;

QStandardItem* row(const char* kind, const char* text) {
  auto* item = new QStandardItem;
  item->setData(QVariantMap{{QStringLiteral("kind"), QString::fromUtf8(kind)}, {QStringLiteral("text"), QString::fromUtf8(text)}},
                kRowRole);
  return item;
}

TEST(PerformanceAnchors, ReportWhatThePageShowsAndWhereTheControlLies) {
  ManualExecutor executor;
  auto observation = std::make_shared<NativePerformanceObservation>(executor, NativeProcessTree::system());
  QmlPerformanceObservation::install(observation);

  QStandardItemModel rows;
  rows.setItemRoleNames({{kRowRole, "row"}});
  rows.appendRow(row("message", "hello"));
  rows.appendRow(row("system", "Today"));
  rows.appendRow(row("message", "bye"));

  testing::TemporaryFolder folder;
  const auto file = folder.path() / "Page.qml";
  testing::writeFile(file, R"(
import QtQuick
import Kelwick.Design
Item {
    id: root
    width: 300
    height: 200
    property bool loading: true
    PerformancePageAnchor { page: "brannock"; contents: ({loading: root.loading}); rows: pageRows; rowsMember: "messages" }
    Item {
        objectName: "tab"
        x: 20; y: 30; width: 40; height: 10
        PerformanceControlAnchor { name: "tab-todo" }
    }
}
)");
  QQuickWidget view;
  prepareDesignEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("pageRows"), &rows);
  view.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  ASSERT_EQ(view.status(), QQuickWidget::Ready);
  view.show();
  ASSERT_TRUE(kwtest::pumpUntil([] {}, [&] { return view.window()->windowHandle() && view.isVisible(); }));

  const JSONValue* page = observation->page("brannock");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(*page, parseJSON(R"({"loading": true, "messages": ["hello", "bye"]})")) << "system rows left out";
  // A row that changes, and a bound value that changes, report at once.
  rows.item(0)->setData(QVariantMap{{QStringLiteral("kind"), QStringLiteral("message")}, {QStringLiteral("text"), QStringLiteral("hi")}},
                        kRowRole);
  view.rootObject()->setProperty("loading", false);
  EXPECT_EQ(*observation->page("brannock"), parseJSON(R"({"loading": false, "messages": ["hi", "bye"]})"));

  const auto control = observation->control("tab-todo");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->window(), view.window()->windowHandle());
  const NativeRect frame = control->frame();
  EXPECT_EQ(frame, (NativeRect{20, 30, 40, 10}));
  QmlPerformanceObservation::install({});
}

TEST(PerformanceAnchors, WithoutAnObservationNothingIsBuilt) {
  QmlPerformanceObservation::install({});
  testing::TemporaryFolder folder;
  const auto file = folder.path() / "Page.qml";
  testing::writeFile(file, R"(
import QtQuick
import Kelwick.Design
Item {
    PerformancePageAnchor { objectName: "anchor"; page: "settings"; contents: ({section: "general"}) }
}
)");
  QQuickWidget view;
  prepareDesignEngine(*view.engine());
  view.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  ASSERT_EQ(view.status(), QQuickWidget::Ready);
  auto* anchor = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("anchor"));
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->property("item").value<QObject*>(), nullptr);
  EXPECT_EQ(anchor->width(), 0);
}

}  // namespace
}  // namespace kw
