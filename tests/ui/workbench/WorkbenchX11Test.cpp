// The workbench window's real QML over a fake store, in a window on a
// display of the test's own (Xvfb with openbox). The pointer and the keys
// come from xdotool; the items' screen rectangles come from the UI probe's
// file, as a test outside the process would read them. The store's models
// run on a manual executor: slides stand still until the test advances
// virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <xcb/xcb.h>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kelwick/NativeWorkbenchWindow.h"
#include "platform/linux/DesktopTitleBarAction.h"
#include "store/navigation/NativeWorkbenchDetail.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/ui/workbench/WorkbenchTestStore.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/workbench/WorkbenchObjects.h"
#include "ui/workbench/WorkbenchPageHost.h"
#include "ui/workbench/WorkbenchTitleBar.h"
#include "ui/workbench/WorkbenchView.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// One display and one application for the whole run, with the UI probe's
// file of its own.
kwtest::ProbeFile probeFile;
kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install(
    "kw_ui_workbench_tests", [] { probeFile.create("workbench"); },
    [] { setWorkbenchTitleBarSettingReader(platform::readDoubleClickTitleBarAction); },
    [] { probeFile.remove(); });

class WorkbenchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    store.state.isConnected = true;
    store.state.interfaceLanguage = "en-US";
    store.state.settings = JSONValue(JSONValue::Object{
        {"onboarding", JSONValue(JSONValue::Object{{"completedAt", JSONValue(1700000000.0)}})}});
    store.state.snapshot =
        JSONValue(JSONValue::Object{{"persistentT1", JSONValue(JSONValue::Object{{"count", JSONValue(3.0)}})}});
    store.navigation.onOpenSettings = [this] { ++settingsOpened; };

    // The program's workbench window, with its own Escape handling.
    window = std::make_unique<NativeWorkbenchWindow>();
    window->setWindowTitle(QStringLiteral("Workbench under test"));
    window->navigation = &store.navigation;
    view = new WorkbenchView(store, NativeLanguage::shared(), executor, window.get());
    window->setContent(view);
    window->resize(480, 640);
    window->move(120, 60);
    window->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(window->winId()), 10000));
    xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())});
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == window.get(); }));
    ASSERT_TRUE(pump([&] { return host() != nullptr && host()->page(QStringLiteral("todo")) != nullptr; }));
  }

  void TearDown() override {
    view = nullptr;
    window.reset();
    executor.runUntilIdle();
  }

  // Runs Qt's event loop and the models' executor until `until` holds, at
  // most `limitMs` of real time.
  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }

  void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    pump([&] { return process.state() == QProcess::NotRunning; }, 20000);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString();
  }
  void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }
  void click(QPoint at, int repeat = 1) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QString::number(repeat), QStringLiteral("--delay"), QStringLiteral("80"),
             QStringLiteral("1")});
  }

  // An item of the probe's file by objectName, once the file lists it
  // with `ready` holding.
  std::optional<QJsonObject> probed(const QString& name, const std::function<bool(const QJsonObject&)>& ready = {}) {
    std::optional<QJsonObject> found;
    pump([&] { return (found = probeFile.find(name, ready)).has_value(); });
    return found;
  }
  static QPoint centre(const QJsonObject& item) { return kwtest::ProbeFile::centre(item); }

  WorkbenchPageHost* host() const {
    return view->rootObject() ? view->rootObject()->findChild<WorkbenchPageHost*>() : nullptr;
  }
  QQuickItem* page(const char* tab) const { return host()->page(QString::fromLatin1(tab)); }
  static QQuickItem* named(QQuickItem* in, const char* name) {
    if (in->objectName() == QLatin1String(name)) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = named(child, name)) return found;
    }
    return nullptr;
  }
  QPoint screen(QQuickItem* item, QPointF at) const { return view->mapToGlobal(item->mapToScene(at).toPoint()); }

  ManualExecutor executor;
  testing::WorkbenchTestStore store;
  int settingsOpened = 0;
  std::unique_ptr<NativeWorkbenchWindow> window;
  WorkbenchView* view = nullptr;
};

TEST_F(WorkbenchWindow, TheProbeListsTheTopBarAndItsButtonsRunTheirCallbacks) {
  const auto tabs = probed(QStringLiteral("native-workbench-tabs"));
  ASSERT_TRUE(tabs.has_value()) << "the probe never listed the tabs";
  const auto badge = probed(QStringLiteral("native-settings-badge"));
  ASSERT_TRUE(badge.has_value());
  EXPECT_EQ(badge->value(QStringLiteral("text")).toString(), QStringLiteral("3"));
  const auto chat = probed(QStringLiteral("native-tab-brannock"));
  ASSERT_TRUE(chat.has_value());
  EXPECT_EQ(chat->value(QStringLiteral("text")).toString(), QStringLiteral("Chat"));
  // The rectangles are on the screen: inside the window's frame.
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(frame.contains(centre(*tabs))) << centre(*tabs).x() << "," << centre(*tabs).y();

  const auto gear = probed(QStringLiteral("native-settings-gear"));
  ASSERT_TRUE(gear.has_value());
  click(centre(*gear));
  EXPECT_TRUE(pump([&] { return settingsOpened == 1; }));
  const auto recap = probed(QStringLiteral("native-open-review"));
  ASSERT_TRUE(recap.has_value());
  click(centre(*recap));
  EXPECT_TRUE(pump([&] { return store.reviewOpened; }));
  EXPECT_EQ(settingsOpened, 1);
}

TEST_F(WorkbenchWindow, AClickDuringTheExitSlideReachesTheHomePage) {
  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-1"));
  ASSERT_TRUE(pump([&] { return host()->detailLayer() != nullptr && host()->detailLayer()->isVisible(); }));
  // The slide in ends.
  executor.advance(400ms);
  ASSERT_TRUE(pump([&] { return !page("todo")->isVisible(); })) << "the home page stays hidden under the detail";
  QQuickItem* detail = host()->detailLayer();
  ASSERT_EQ(detail->x(), 0);

  store.navigation.setDetailPath({});
  // The slide out has started; virtual time stands still, so the layer
  // still covers the home page.
  ASSERT_TRUE(pump([&] { return page("todo")->isVisible(); }));
  ASSERT_TRUE(detail->isVisible());
  ASSERT_LT(detail->x(), detail->width() / 2);
  const QPoint middle = screen(host(), QPointF(host()->width() / 2, host()->height() / 2));
  click(middle);
  EXPECT_TRUE(pump([&] { return page("todo")->property("clicks").toInt() == 1; }));
  EXPECT_EQ(detail->property("clicks").toInt(), 0) << "the sliding layer took the click";

  executor.advance(400ms);
  EXPECT_TRUE(pump([&] { return !detail->isVisible(); }));
}

TEST_F(WorkbenchWindow, TheChatPageKeepsTypedTextAndScrollAcrossTwoTabSwitches) {
  const auto chatTab = probed(QStringLiteral("native-tab-brannock"));
  const auto homeTab = probed(QStringLiteral("native-tab-todo"));
  ASSERT_TRUE(chatTab && homeTab);
  click(centre(*chatTab));
  ASSERT_TRUE(pump([&] { return page("brannock") != nullptr && page("brannock")->isVisible(); }));
  QQuickItem* chat = page("brannock");
  QQuickItem* composer = named(chat, "native-chat-composer");
  QQuickItem* log = named(chat, "native-chat-log");
  ASSERT_TRUE(composer && log);
  click(screen(composer, QPointF(composer->width() / 2, composer->height() / 2)));
  ASSERT_TRUE(pump([&] { return composer->hasActiveFocus(); }));
  xdotool({QStringLiteral("type"), QStringLiteral("half a thought")});
  ASSERT_TRUE(pump([&] { return composer->property("text").toString() == QStringLiteral("half a thought"); }));
  const QPoint inLog = screen(log, QPointF(log->width() / 2, log->height() / 2));
  xdotool({QStringLiteral("mousemove"), QString::number(inLog.x()), QString::number(inLog.y()), QStringLiteral("click"),
           QStringLiteral("--repeat"), QStringLiteral("4"), QStringLiteral("5")});
  ASSERT_TRUE(pump([&] { return log->property("contentY").toDouble() > 0 && !log->property("moving").toBool(); }));
  const double scrolled = log->property("contentY").toDouble();
  const int built = host()->builtCount();

  click(centre(*homeTab));
  ASSERT_TRUE(pump([&] { return page("todo")->isVisible() && !chat->isVisible(); }));
  EXPECT_FALSE(composer->hasActiveFocus()) << "a hidden page keeps no focus";
  // From here on the switches only show and hide: no page is turned off
  // and on, which would re-evaluate all that follows its enabled state.
  int enabledChanges = 0;
  for (QQuickItem* kept : {chat, page("todo")}) {
    QObject::connect(kept, &QQuickItem::enabledChanged, kept, [&] { ++enabledChanges; });
  }
  click(centre(*chatTab));
  ASSERT_TRUE(pump([&] { return chat->isVisible() && !page("todo")->isVisible(); }));
  click(centre(*homeTab));
  ASSERT_TRUE(pump([&] { return page("todo")->isVisible(); }));
  click(centre(*chatTab));
  ASSERT_TRUE(pump([&] { return chat->isVisible(); }));

  EXPECT_EQ(enabledChanges, 0);
  EXPECT_TRUE(chat->isEnabled());
  EXPECT_EQ(page("brannock"), chat) << "the chat page was built again";
  EXPECT_EQ(host()->builtCount(), built);
  EXPECT_EQ(composer->property("text").toString(), QStringLiteral("half a thought"));
  EXPECT_DOUBLE_EQ(log->property("contentY").toDouble(), scrolled);
}

TEST_F(WorkbenchWindow, EscapeThroughTheContentStepsBackThroughTheDetailPages) {
  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-1"));
  store.navigation.openDetail(NativeWorkbenchDetail::makeRecord("card-2"));
  ASSERT_TRUE(pump([&] { return host()->detailLayer() != nullptr && host()->detailLayer()->isVisible(); }));
  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  ASSERT_TRUE(pump([&] { return store.navigation.detailPath().get().size() == 1; }));
  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  ASSERT_TRUE(pump([&] { return store.navigation.detailPath().get().empty(); }));
  executor.advance(400ms);
  EXPECT_TRUE(pump([&] { return !host()->detailLayer()->isVisible() && page("todo")->isVisible(); }));
}

// A panel along the bottom edge that reserves its height (a strut): the
// window manager leaves it out of the work area.
class BottomPanel {
 public:
  explicit BottomPanel(int height) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    widget_.setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    widget_.setGeometry(0, screen.height() - height, screen.width(), height);
    widget_.show();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(widget_.winId());
    const std::uint32_t strut[12] = {0, 0, 0, static_cast<std::uint32_t>(height), 0, 0, 0, 0,
                                     0, 0, 0, static_cast<std::uint32_t>(screen.width() - 1)};
    for (const char* name : {"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"}) {
      const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
      xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, cookie, nullptr);
      const std::uint32_t count = std::strcmp(name, "_NET_WM_STRUT") == 0 ? 4 : 12;
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, count, strut);
      std::free(atom);
    }
    xcb_flush(connection);
  }

 private:
  QWidget widget_;
};

TEST_F(WorkbenchWindow, ItsFrameFitsTheWorkAreaThatAPanelLeaves) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const int full = screen->geometry().height();
  {
    BottomPanel panel(200);
    ASSERT_TRUE(pump([&] { return screen->availableGeometry().height() == full - 200; }))
        << "the work area stayed " << screen->availableGeometry().height();
    window->hide();
    // Taller than the work area, as a saved frame from a larger screen is.
    window->resize(480, 780);
    window->move(100, 0);
    window->show();
    ASSERT_TRUE(pump([&] { return window->frameGeometry() != window->geometry() &&
                                  screen->availableGeometry().contains(window->frameGeometry()); }))
        << window->frameGeometry().y() << " + " << window->frameGeometry().height();
    EXPECT_GE(window->height(), window->minimumHeight());
  }
  EXPECT_TRUE(pump([&] { return screen->availableGeometry().height() == full; }));
}

TEST_F(WorkbenchWindow, TheTopBandMovesTheWindowAndADoubleClickMaximisesIt) {
  XDisplay& x = display.server().x();
  const auto band = probed(QStringLiteral("native-workbench-top-band"));
  ASSERT_TRUE(band.has_value());
  // Left of the tabs: nothing but the band takes the press there.
  const QPoint grab(band->value(QStringLiteral("x")).toInt() + 16, centre(*band).y());
  const QRect before = window->frameGeometry();
  xdotool({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y()),
           QStringLiteral("mousedown"), QStringLiteral("1")});
  for (int step = 1; step <= 6; ++step) {
    xdotool({QStringLiteral("mousemove"), QString::number(grab.x() + 20 * step), QString::number(grab.y() + 10 * step)});
  }
  xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  ASSERT_TRUE(pump([&] { return window->frameGeometry().topLeft() != before.topLeft(); }))
      << "the window did not move";
  // The window follows the pointer from where the drag began to count: at
  // most the whole way, at least the way less the first step.
  const QPoint moved = window->frameGeometry().topLeft() - before.topLeft();
  EXPECT_TRUE(moved.x() >= 100 - 4 && moved.x() <= 120 + 4) << moved.x();
  EXPECT_TRUE(moved.y() >= 50 - 4 && moved.y() <= 60 + 4) << moved.y();

  const auto bandNow = probed(QStringLiteral("native-workbench-top-band"), [&](const QJsonObject& item) {
    return item.value(QStringLiteral("x")).toInt() != band->value(QStringLiteral("x")).toInt();
  });
  ASSERT_TRUE(bandNow.has_value()) << "the probe kept the old rectangle";
  const QPoint again(bandNow->value(QStringLiteral("x")).toInt() + 16, centre(*bandNow).y());
  click(again, 2);
  const auto window_ = static_cast<std::uint32_t>(window->winId());
  auto maximised = [&] {
    const auto states = x.atomProperty(window_, "_NET_WM_STATE");
    const auto has = [&](const char* name) { return std::find(states.begin(), states.end(), name) != states.end(); };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
  };
  EXPECT_TRUE(pump(maximised)) << "a double click on the band did not maximise the window";
}

}  // namespace
}  // namespace kw
