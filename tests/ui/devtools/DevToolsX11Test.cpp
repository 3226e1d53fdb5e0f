// The developer tools' real QML over a fake developer store, in a window on
// a display of the test's own (Xvfb with openbox). The pointer and the keys
// come from xdotool; the items' screen rectangles come from the UI probe's
// file. The models run on a manual executor, so commands answer only when
// the test advances virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QQuickWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/devtools/FakeDeveloperStore.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/design/UiProbe.h"
#include "ui/devtools/DevToolsEngine.h"
#include "ui/devtools/DevToolsObjects.h"
#include "ui/devtools/LogRecords.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

kwtest::ProbeFile probeFile;
kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install(
    "kw_ui_devtools_tests", [] { probeFile.create("devtools"); },
    {}, [] { probeFile.remove(); });

class DevToolsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("zh-CN");
    store.commandDelay = 5ms;
    store.diagnosticsDelay = 5ms;
    store.diagnostics = [](const std::string& level, const std::string& id) {
      return parseJSON(R"({"level": ")" + level + R"(", "correlationId": ")" + id + R"(",
        "client": {"entries": [{"event": "chat.send", "operationId": "op-7f3a"}]},
        "backend": {"entries": [{"event": "chat.turn", "requestId": "rq-19c2"}]}})");
    };
  }
  // A window showing one page of the tools, scrolled as a sheet scrolls it
  // (to its end when `end`): the pages are taller than the display.
  void open(const char* page, bool end = false) {
    window = std::make_unique<QWidget>(nullptr, Qt::Window);
    view = new QQuickWidget(window.get());
    installDeveloperTools(*view, store, executor);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    QFile scroller(QString::fromStdString(folder.path() / "Scroller.qml"));
    ASSERT_TRUE(scroller.open(QIODevice::WriteOnly));
    scroller.write(QStringLiteral(
                       "import QtQuick\n"
                       "Flickable {\n"
                       "  contentHeight: page.implicitHeight\n"
                       "  contentY: %1 ? Math.max(0, contentHeight - height) : 0\n"
                       "  Loader { id: page; width: parent.width; source: \"qrc:/Kelwick/DevTools/%2\" }\n"
                       "}\n")
                       .arg(end ? QStringLiteral("true") : QStringLiteral("false"), QLatin1String(page))
                       .toUtf8());
    scroller.close();
    view->setSource(QUrl::fromLocalFile(scroller.fileName()));
    ASSERT_EQ(view->status(), QQuickWidget::Ready);
    auto* box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    window->resize(560, 720);
    window->move(40, 20);
    window->show();
    UiProbe::watch(*view);
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(window->winId()), 10000));
    xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())});
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == window.get(); }));
  }
  void TearDown() override {
    view = nullptr;
    window.reset();
    executor.runUntilIdle();
  }

  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  // Answers what was sent and lets Qt draw and the probe write.
  void answer() {
    executor.advance(50ms);
    pump([] { return false; }, 300);
  }
  void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    pump([&] { return process.state() == QProcess::NotRunning; }, 20000);
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
  }
  std::optional<QJsonObject> probed(const QString& name) {
    std::optional<QJsonObject> found;
    pump([&] { return (found = probeFile.find(name)).has_value(); });
    return found;
  }
  static QPoint centre(const QJsonObject& item) { return kwtest::ProbeFile::centre(item); }
  void click(const QString& name) {
    const auto item = probed(name);
    ASSERT_TRUE(item.has_value()) << name.toStdString();
    const QPoint at = centre(*item);
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
  }
  int patches() const {
    int n = 0;
    for (const auto& call : store.calls) n += call.name == "character.patch" ? 1 : 0;
    return n;
  }

  testing::TemporaryFolder folder;
  ManualExecutor executor;
  testing::FakeDeveloperStore store;
  std::unique_ptr<QWidget> window;
  QQuickWidget* view = nullptr;
};

TEST_F(DevToolsWindow, RelatedIdButtonsAndReturnQueryTheLogs) {
  open("NativeLogView.qml");
  answer();
  ASSERT_EQ(store.queries.size(), 1u);

  // A record's related id: that id, and the query again.
  click(QStringLiteral("native-logs-related-rq-19c2"));
  answer();
  ASSERT_EQ(store.queries.size(), 2u);
  EXPECT_EQ(store.queries.back(), (std::pair<std::string, std::string>{"all", "rq-19c2"}));

  // Typing alone sends nothing; Return does, trimmed.
  click(QStringLiteral("native-logs-correlation"));
  xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
  xdotool({QStringLiteral("type"), QStringLiteral(" op-7f3a ")});
  answer();
  EXPECT_EQ(store.queries.size(), 2u);
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  answer();
  ASSERT_EQ(store.queries.size(), 3u);
  EXPECT_EQ(store.queries.back(), (std::pair<std::string, std::string>{"all", "op-7f3a"}));
}

TEST_F(DevToolsWindow, LabSliderSavesOnceOnRelease) {
  store.snapshotDocument = parseJSON(R"({"character": {"state": {"relationshipStyleX": 0, "relationshipStyleY": 7}}})");
  open("NativeCharacterLabView.qml", true);
  answer();
  const auto slider = probed(QStringLiteral("native-character-lab-x"));
  ASSERT_TRUE(slider.has_value());
  const int y = centre(*slider).y();
  const int middle = centre(*slider).x();
  const int left = slider->value(QStringLiteral("x")).toInt() + 12;
  xdotool({QStringLiteral("mousemove"), QString::number(middle), QString::number(y), QStringLiteral("mousedown"),
           QStringLiteral("1")});
  for (int x = middle; x >= left; x -= 25) {
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    answer();
  }
  EXPECT_EQ(patches(), 0);
  xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  answer();
  ASSERT_EQ(patches(), 1);
  const JSONValue& sent = store.calls.back().params;
  EXPECT_LT(sent.number("relationshipStyleX", 0), -20);
  EXPECT_EQ(sent.number("relationshipStyleY", 0), 7);

  // A key step is an edit of its own.
  xdotool({QStringLiteral("key"), QStringLiteral("Right")});
  answer();
  EXPECT_EQ(patches(), 2);
}

// The log viewer's list: its lines in section order, a record's texts,
// and open details kept across readings of the same document (a record
// scrolled away and back) but not into the next one.
TEST(LogRecords, ListsBothSectionsAndKeepsOpenDetailsUntilTheNextDocument) {
  NativeLanguage::shared().apply("en-US");
  ManualExecutor executor;
  testing::FakeDeveloperStore store;
  store.diagnostics = [](const std::string&, const std::string&) {
    return parseJSON(R"({"client": {"entries": [], "truncated": false},
      "clientIssue": "backend_connection_changed",
      "backend": {"entries": [{"event": "a", "requestId": "rq-1"},
                              {"event": "b", "levelLabel": "WARN", "operationId": "op-2", "requestId": "rq-2"}],
                  "truncated": true}})");
  };
  QmlLogView view(store, executor, nullptr);
  auto* list = qobject_cast<NativeLogRecords*>(view.records());
  ASSERT_NE(list, nullptr);
  view.appear();
  executor.advance(1s);
  QCoreApplication::processEvents();
  const auto column = [&](int role) {
    QStringList values;
    for (int row = 0; row < list->rowCount(); ++row) values << list->data(list->index(row), role).toString();
    return values;
  };
  EXPECT_EQ(column(NativeLogRecords::KindRole),
            (QStringList{"title", "issue", "empty", "title", "record", "record", "truncated"}));
  EXPECT_EQ(column(NativeLogRecords::TextRole).mid(0, 2),
            (QStringList{"Client", "Logs unavailable: backend_connection_changed"}));
  // Newest first; the operation id wins over the request id.
  EXPECT_EQ(column(NativeLogRecords::EventRole).mid(4, 2), (QStringList{"b", "a"}));
  EXPECT_EQ(column(NativeLogRecords::RelatedIDRole).mid(4, 2), (QStringList{"op-2", "rq-1"}));
  EXPECT_EQ(list->data(list->index(4), NativeLogRecords::MetaRole).toString(), QStringLiteral("Warning"));

  QSignalSpy resets(list, &QAbstractItemModel::modelReset);
  list->setOpen(5, true);
  list->setOpen(0, true);  // not a record: nothing to open
  EXPECT_FALSE(list->update()) << "the same document keeps its lines";
  EXPECT_TRUE(list->data(list->index(5), NativeLogRecords::OpenRole).toBool());
  EXPECT_FALSE(list->data(list->index(0), NativeLogRecords::OpenRole).toBool());
  // Another language relabels every line and keeps what was open.
  NativeLanguage::shared().apply("zh-CN");
  QCoreApplication::processEvents();
  EXPECT_EQ(resets.size(), 1);
  EXPECT_EQ(list->data(list->index(4), NativeLogRecords::MetaRole).toString(), QStringLiteral("警告"));
  EXPECT_TRUE(list->data(list->index(5), NativeLogRecords::OpenRole).toBool());
  // A reload is a new document: its records start closed.
  view.refreshLogs();
  executor.advance(1s);
  QCoreApplication::processEvents();
  EXPECT_EQ(resets.size(), 2);
  EXPECT_FALSE(list->data(list->index(5), NativeLogRecords::OpenRole).toBool());
}

}  // namespace
}  // namespace kw
