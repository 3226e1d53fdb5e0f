// The first-run pages' real QML over a fake store, in a window on a display
// of the test's own (Xvfb with openbox). The pointer and the keys come from
// xdotool, as a user's would; the models run on a manual executor that the
// test turns between events.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeFirstRunStore.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/design/DesignEngine.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/FirstRunObjects.h"

namespace kw {
namespace {

using testing::FakeFirstRunStore;

// One display and one application for the whole run.
kwtest::QtDisplay<QGuiApplication>& display = kwtest::QtDisplay<QGuiApplication>::install("kw_ui_firstrun_tests");

class FirstRunPage : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    store.state.isConnected = true;
    store.state.interfaceLanguage = "en-US";
    store.state.onboardingState = FakeFirstRunStore::view(OnboardingView::Chapter::trust);
    store.state.backendCapabilities = std::set<std::string>{"onboarding.address", "onboarding.occupation"};
    store.state.onboardingAddress = OnboardingAddressView::Status::unanswered;
    store.state.onboardingOccupation = OnboardingOccupationView::Status::unanswered;
  }
  void TearDown() override {
    view.reset();
    host.reset();
    executor.runUntilIdle();
  }

  // The onboarding page in a window `width` × `height`.
  void show(int width, int height) {
    host = std::make_unique<QmlFirstRunHost>(store, executor);
    view = std::make_unique<QQuickView>();
    prepareDesignEngine(*view->engine());
    prepareFirstRunEngine(*view->engine());
    view->rootContext()->setContextProperty(QStringLiteral("firstRunHost"), host.get());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Kelwick/FirstRun/NativeOnboardingContent.qml")));
    ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
    view->resize(width, height);
    view->setPosition(100, 60);
    view->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(view->winId()), 10000));
    xdotool({QStringLiteral("windowactivate"), QString::number(view->winId())});
    ASSERT_TRUE(pump([&] { return view->isExposed() && view->isActive(); }));
  }

  // Runs Qt's event loop and the models' executor until `until` holds, at
  // most `limitMs` of real time.
  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  void xdotool(const QStringList& arguments) {
    kwtest::runXdotool([&] { executor.runUntilIdle(); }, arguments);
  }
  // Settles the layout and the frames before the pointer goes anywhere.
  void settle() {
    kwtest::settleFrames([&] { executor.runUntilIdle(); });
  }
  QPoint screen(QQuickItem* item) const {
    return view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }
  void click(QQuickItem* item) {
    settle();
    const QPoint at = screen(item);
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
  }
  QQuickItem* named(const char* name) const { return find(view->rootObject(), QLatin1String(name)); }
  static QQuickItem* find(QQuickItem* in, QLatin1String name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  QObject* page() const { return view->rootObject()->property("page").value<QObject*>(); }
  QStringList chosen() const {
    QStringList keys;
    for (const QVariant& option : page()->property("occupationOptions").toList()) {
      const QVariantMap map = option.toMap();
      if (map.value(QStringLiteral("selected")).toBool()) keys.append(map.value(QStringLiteral("key")).toString());
    }
    return keys;
  }

  ManualExecutor executor;
  FakeFirstRunStore store;
  std::unique_ptr<QmlFirstRunHost> host;
  std::unique_ptr<QQuickView> view;
};

TEST_F(FirstRunPage, ChipsWrapOnANarrowPageAndToggleByClick) {
  store.state.onboardingAddress = OnboardingAddressView::Status::answered;
  show(300, 900);
  QQuickItem* chips = named("native-occupation-chips");
  ASSERT_NE(chips, nullptr);
  ASSERT_TRUE(pump([&] { return chips->height() > 0; }));

  // Rows 8 apart, items 8 apart within a row, none past the flow's width
  // unless it stands alone.
  std::set<qreal> rows;
  QQuickItem* previous = nullptr;
  for (QQuickItem* chip : chips->childItems()) {
    if (!chip->isVisible()) continue;
    rows.insert(chip->y());
    if (previous != nullptr && chip->y() == previous->y()) {
      EXPECT_DOUBLE_EQ(chip->x(), previous->x() + previous->width() + 8) << chip->objectName().toStdString();
    } else if (previous != nullptr) {
      EXPECT_DOUBLE_EQ(chip->x(), 0);
      EXPECT_DOUBLE_EQ(chip->y(), previous->y() + previous->height() + 8);
    }
    EXPECT_TRUE(chip->x() == 0 || chip->x() + chip->width() <= chips->width()) << chip->objectName().toStdString();
    previous = chip;
  }
  EXPECT_GE(rows.size(), 3u) << "eight chips on a 252-point column";

  // A click chooses a chip, a second one unchooses it; "other" brings its field.
  QQuickItem* coding = named("native-occupation-coding");
  ASSERT_NE(coding, nullptr);
  click(coding);
  ASSERT_TRUE(pump([&] { return chosen() == QStringList{QStringLiteral("coding")}; })) << chosen().join(',').toStdString();
  click(named("native-occupation-other"));
  ASSERT_TRUE(pump([&] { return chosen().size() == 2; }));
  QQuickItem* otherText = named("native-occupation-other-text");
  ASSERT_NE(otherText, nullptr);
  EXPECT_TRUE(pump([&] { return otherText->isVisible(); })) << "choosing other shows its field";
  click(named("native-occupation-coding"));
  EXPECT_TRUE(pump([&] { return chosen() == QStringList{QStringLiteral("other")}; })) << chosen().join(',').toStdString();
}

TEST_F(FirstRunPage, TypedAndPastedTextIsCleanedAsItComesIn) {
  show(480, 900);
  QQuickItem* field = named("native-address-text");
  ASSERT_NE(field, nullptr);
  // The suggested form of address is there from the start.
  ASSERT_TRUE(pump([&] { return field->property("text").toString() == QStringLiteral("Master"); }))
      << field->property("text").toString().toStdString();
  click(field);
  ASSERT_TRUE(pump([&] { return field->hasActiveFocus(); }));

  struct Case {
    const char* what;
    QString pasted;
    QString shown;
  };
  const QString eighty(80, QLatin1Char('a'));
  const Case cases[] = {
      {"a line feed, a tab and the line separator go", QStringLiteral("Ada\nLove\tlace\u2028!"),
       QStringLiteral("AdaLovelace!")},
      {"a zero-width joiner and a right-to-left mark go", QStringLiteral("x\u200Dy\u200Fz"), QStringLiteral("xyz")},
      {"past 80 units the text is cut at a whole character", eighty.left(79) + QStringLiteral("\U0001F600"),
       eighty.left(79)},
  };
  for (const Case& c : cases) {
    QGuiApplication::clipboard()->setText(c.pasted);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")});
    EXPECT_TRUE(pump([&] { return field->property("text").toString() == c.shown; }))
        << c.what << ": " << field->property("text").toString().toStdString();
    EXPECT_EQ(page()->property("address").toString(), c.shown) << c.what;
  }

  // At the limit, typing adds nothing.
  QGuiApplication::clipboard()->setText(eighty);
  xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")});
  ASSERT_TRUE(pump([&] { return field->property("text").toString() == eighty; }));
  xdotool({QStringLiteral("type"), QStringLiteral("b")});
  settle();
  EXPECT_EQ(field->property("text").toString(), eighty);
}

TEST_F(FirstRunPage, AFrameTallerThanTheWindowScrolls) {
  show(480, 360);
  QQuickItem* scroller = named("native-first-run-scroll");
  ASSERT_NE(scroller, nullptr);
  ASSERT_TRUE(pump([&] { return scroller->property("contentHeight").toDouble() > scroller->height(); }))
      << "the about page fits in 360 points";
  QQuickItem* bar = named("native-first-run-scrollbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  QQuickItem* primary = named("native-onboarding-about-continue");
  ASSERT_NE(primary, nullptr);
  EXPECT_GT(primary->mapToScene(QPointF(0, 0)).y(), view->height()) << "the actions start below the window";

  // The wheel brings the actions into view.
  settle();
  const QPoint at = screen(scroller);
  xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  for (int turn = 0; turn < 10; ++turn) xdotool({QStringLiteral("click"), QStringLiteral("5")});
  EXPECT_TRUE(pump([&] {
    const qreal bottom = primary->mapToScene(QPointF(0, primary->height())).y();
    return scroller->property("contentY").toDouble() > 0 && bottom <= view->height();
  })) << "contentY " << scroller->property("contentY").toDouble();
}

// A window tall enough leaves nothing to scroll.
TEST_F(FirstRunPage, AFrameThatFitsDoesNotScroll) {
  store.state.onboardingAddress = OnboardingAddressView::Status::answered;
  store.state.onboardingOccupation = OnboardingOccupationView::Status::answered;
  show(480, 780);
  QQuickItem* scroller = named("native-first-run-scroll");
  ASSERT_NE(scroller, nullptr);
  settle();
  EXPECT_LE(scroller->property("contentHeight").toDouble(), scroller->height());
  EXPECT_FALSE(named("native-first-run-scrollbar")->isVisible());
}

// The page's first step in the analytics is the pose it opens on, not a
// pose it passes through while its parts are made.
TEST_F(FirstRunPage, TheFirstStepShownIsThePoseThePageOpensOn) {
  store.state.onboardingAddress = OnboardingAddressView::Status::answered;
  store.state.onboardingOccupation = OnboardingOccupationView::Status::answered;
  show(480, 780);
  settle();
  ASSERT_FALSE(store.steps.empty());
  EXPECT_EQ(store.steps.front().first, std::optional<std::string>("recording"));
  EXPECT_EQ(store.steps.size(), 1u);
}

}  // namespace
}  // namespace kw
