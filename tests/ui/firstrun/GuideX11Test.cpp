// The permission guide's window on a display of the test's own (Xvfb with
// openbox): one X window reused and refilled per kind, dropped on close
// and made anew, centred; the microphone guide's fixed height with its
// steps scrolling; and the AI-sharing card and the capabilities page that
// the settings sheets host, clicked with xdotool. The models run over fake
// stores on a manual executor in virtual time, which the test turns
// between looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWidget>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/firstrun/NativeAISharingConsentModel.h"
#include "app/firstrun/NativeOptionalCapabilitiesModel.h"
#include "app/firstrun/NativePermissionRecoveryModel.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/documents/ClientData.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeFirstRunStore.h"
#include "tests/store/testing/FakeGuideSheetStores.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/design/DesignEngine.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/GuideObjects.h"
#include "ui/firstrun/NativePermissionGuideWindow.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeFirstRunStore;

kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install("kw_ui_guide_tests");

struct GuideStore final : NativePermissionGuideStore {
  FakeFirstRunStore fake;
  JSONValue settings = JSONValue(JSONValue::Object{});
  NativePageCommands& pageCommands() override { return fake; }
  JSONValue guideSettings() const override { return settings; }
};

class GuideWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("zh-CN");
    store.fake.answers["permissions.get"] =
        parseJSON(R"({"items":{"microphone":{"granted":false,"status":"not-determined","canPrompt":true},
                               "screen":{"granted":true},"accessibility":{"granted":true}}})");
    store.fake.answers["permissions.probe"] = parseJSON(R"({"ok":true})");
    guide = std::make_unique<NativePermissionGuideWindow>(store, executor);
  }
  void TearDown() override {
    guide.reset();
    executor.runUntilIdle();
  }

  // Each look turns virtual time on, so the fake's commands answer.
  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil(
        [&] {
          executor.runUntilIdle();
          executor.advance(50ms);
          executor.runUntilIdle();
        },
        until, limitMs);
  }
  std::uint32_t xid() const { return static_cast<std::uint32_t>(guide->window()->winId()); }
  bool above() const {
    const std::vector<std::string> states = display.server().x().atomProperty(xid(), "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end();
  }
  bool shownAndSettled() {
    return guide->window() && display.server().x().waitUntilViewable(xid(), 10000) &&
           pump([&] {
             return guide->guide() && !guide->guide()->checking() && !guide->guide()->model().feedback().empty();
           });
  }
  QQuickItem* item(const char* name) const {
    auto* view = guide->window()->findChild<QQuickWidget*>();
    return view && view->rootObject() ? find(view->rootObject(), QLatin1String(name)) : nullptr;
  }
 public:
  static QQuickItem* find(QQuickItem* in, QLatin1String name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  // Centred across; down the screen within a title bar's height, which the
  // window manager adds once the window is placed.
  bool centred() const {
    const QPoint off = centreOffset();
    return std::abs(off.x()) <= 2 && std::abs(off.y()) <= 24;
  }
  QPoint centreOffset() const {
    const QRect area = guide->window()->screen()->availableGeometry();
    return guide->window()->frameGeometry().center() - area.center();
  }

  ManualExecutor executor;
  GuideStore store;
  std::unique_ptr<NativePermissionGuideWindow> guide;
};

TEST_F(GuideWindow, ReusesOneWindowAcrossKindsWithoutMoving) {
  guide->show(NativePermissionGuideKind::microphone, false);
  ASSERT_TRUE(shownAndSettled());
  EXPECT_EQ(guide->window()->windowTitle(), QStringLiteral("允许 Brannock 听见你说话"));
  EXPECT_EQ(guide->window()->size(), QSize(520, 650));
  EXPECT_TRUE(centred()) << centreOffset().x() << "," << centreOffset().y();
  ASSERT_TRUE(pump([&] { return above(); }));
  ASSERT_NE(item("native-permission-guide-request"), nullptr);
  EXPECT_TRUE(item("native-permission-guide-request")->isVisible());

  const std::uint32_t first = xid();
  const QPoint at = guide->window()->pos();
  guide->show(NativePermissionGuideKind::screen, true);
  ASSERT_TRUE(shownAndSettled());
  EXPECT_EQ(xid(), first);
  EXPECT_EQ(guide->window()->windowTitle(), QStringLiteral("让 Brannock 看见你的工作足迹"));
  EXPECT_TRUE(pump([&] { return !above(); }));
  EXPECT_EQ(guide->window()->pos(), at);
  // A normal window at its content's height, with the capture check's
  // result; resuming was not asked by the settings, so nothing scheduled.
  EXPECT_EQ(guide->window()->width(), 520);
  EXPECT_LT(guide->window()->height(), 650);
  EXPECT_EQ(item("native-permission-guide-status")->property("text").toString(),
            QStringLiteral("权限和记录检查通过，可以开始了。"));
  EXPECT_EQ(std::count(store.fake.log.begin(), store.fake.log.end(), "activity.ensureScheduled {}"), 0);
}

TEST_F(GuideWindow, ClosingDropsTheWindowAndTheNextShowMakesANewCentredOne) {
  guide->show(NativePermissionGuideKind::accessibility, false);
  ASSERT_TRUE(shownAndSettled());
  QWidget* first = guide->window();
  // Moved by the user, then closed with "完成".
  first->move(first->pos() + QPoint(-120, 40));
  ASSERT_TRUE(pump([&] { return centreOffset().manhattanLength() > 100; }));
  QQuickItem* close = item("native-permission-guide-close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->property("text").toString(), QStringLiteral("完成"));
  QMetaObject::invokeMethod(close, "clicked");
  ASSERT_TRUE(pump([&] { return guide->window() == nullptr; }));

  guide->show(NativePermissionGuideKind::accessibility, false);
  ASSERT_TRUE(shownAndSettled());
  EXPECT_NE(guide->window(), first);
  EXPECT_TRUE(centred()) << centreOffset().x() << "," << centreOffset().y();
}

TEST_F(GuideWindow, MicrophoneStepsScrollInsideTheFixedHeightAtDoubleTextSize) {
  guide->show(NativePermissionGuideKind::microphone, false);
  ASSERT_TRUE(shownAndSettled());
  // Every text of the guide at twice its size.
  std::function<void(QQuickItem*)> enlarge = [&](QQuickItem* in) {
    const QVariant font = in->property("font");
    if (font.isValid() && font.canConvert<QFont>()) {
      QFont larger = font.value<QFont>();
      if (larger.pixelSize() > 0) larger.setPixelSize(larger.pixelSize() * 2);
      in->setProperty("font", larger);
    }
    for (QQuickItem* child : in->childItems()) enlarge(child);
  };
  enlarge(guide->window()->findChild<QQuickWidget*>()->rootObject());
  QQuickItem* steps = item("native-permission-guide-steps");
  ASSERT_NE(steps, nullptr);
  ASSERT_TRUE(pump([&] { return steps->property("contentHeight").toReal() > steps->height(); }));
  EXPECT_EQ(guide->window()->height(), 650);
  EXPECT_GT(steps->height(), 0);
  EXPECT_EQ(steps->property("contentY").toReal(), 0);
  // The rows below the steps are still inside the window.
  QQuickItem* close = item("native-permission-guide-close");
  EXPECT_LE(close->mapToScene(QPointF(0, close->height())).y(), 650);
}

// The settings sheets' views over fake stores, clicked as a user clicks.
using SheetStores = testing::FakeGuideSheetStores;

class SheetViews : public ::testing::Test {
 protected:
  void SetUp() override { NativeLanguage::shared().apply("zh-CN"); }
  void TearDown() override {
    view.reset();
    executor.runUntilIdle();
  }
  void showSource(const char* source, const char* property, QObject* object) {
    view = std::make_unique<QQuickView>();
    prepareDesignEngine(*view->engine());
    prepareFirstRunEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QString::fromLatin1(property), QVariant::fromValue(object)}});
    view->setSource(QUrl(QString::fromLatin1(source)));
    ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
    view->resize(512, 640);
    view->setPosition(100, 60);
    view->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(view->winId()), 10000));
  }
  bool pump(const std::function<bool()>& until) {
    return kwtest::pumpUntil(
        [&] {
          executor.runUntilIdle();
          executor.advance(50ms);
          executor.runUntilIdle();
        },
        until);
  }
  QQuickItem* named(const char* name) const {
    return GuideWindow::find(view->contentItem(), QLatin1String(name));
  }
  void click(const char* name) {
    QQuickItem* item = named(name);
    ASSERT_NE(item, nullptr) << name;
    kwtest::settleFrames([&] { executor.runUntilIdle(); });
    const QPoint at = view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    kwtest::runXdotool([&] { executor.runUntilIdle(); },
                       {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
  }

  ManualExecutor executor;
  SheetStores stores;
  std::unique_ptr<QQuickView> view;
};

TEST_F(SheetViews, TheConsentButtonRevokesUnderTheRecordsRevision) {
  stores.reading.consent = ModelSharingConsent{"g", 5, true};
  NativeAISharingConsentState sharing(stores, executor);
  showSource("qrc:/Kelwick/FirstRun/NativeAISharingConsentView.qml", "sharing", &sharing);
  ASSERT_TRUE(pump([&] { return named("native-ai-sharing-route-activityRecap") != nullptr; }));
  EXPECT_EQ(named("native-ai-sharing-consent")->property("text").toString(), QStringLiteral("撤销 AI 分享授权"));
  click("native-ai-sharing-consent");
  ASSERT_TRUE(pump([&] { return !stores.reading.consent->enabled; }));
  EXPECT_EQ(stores.log, (std::vector<std::string>{"refresh onboarding", "consent false at revision 5"}));
  ASSERT_TRUE(pump([&] { return named("native-ai-sharing-state")->property("text").toString() == "未允许"; }));
  view.reset();
}

TEST_F(SheetViews, TheCalendarRowClosesTheSheetAndOpensItsSettingsRow) {
  int closed = 0;
  int opened = 0;
  stores.navigation.onOpenSettings = [&] { ++opened; };
  NativeOptionalCapabilitiesState capabilities(stores, executor, [&] { ++closed; });
  showSource("qrc:/Kelwick/FirstRun/NativeOptionalCapabilitiesView.qml", "capabilities", &capabilities);
  ASSERT_TRUE(pump([&] { return named("native-capability-calendar") != nullptr; }));
  EXPECT_FALSE(named("native-capability-divider-music")->isVisible());
  EXPECT_TRUE(named("native-capability-divider-calendar")->isVisible());
  click("native-capability-details-reminders");
  ASSERT_TRUE(pump([&] { return capabilities.showsDetail(); }));
  QQuickItem* enable = named("native-capability-enable-reminders");
  EXPECT_TRUE(enable == nullptr || !enable->isVisible());
  click("native-capability-back");
  ASSERT_TRUE(pump([&] { return !capabilities.showsDetail(); }));
  click("native-capability-calendar");
  ASSERT_TRUE(pump([&] { return opened == 1; }));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(stores.navigation.settings().selectedPane().get(), NativeSettingsPane::recordsPrivacy);
  EXPECT_EQ(stores.navigation.settings().destinationRowID(), std::optional<std::string>("calendar"));
  view.reset();
}

}  // namespace
}  // namespace kw
