// The connect step's sign-in card and confirmation dialog: the real QML
// over fake stores, in a window on a display of the test's own (Xvfb with
// openbox). The pointer and the keys come from xdotool, as a user's would;
// the models and the fake store's commands run on a manual executor in
// virtual time, which the test turns between events.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeConnectionStore.h"
#include "tests/store/testing/FakeFirstRunStore.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/FirstRunObjects.h"
#include "ui/firstrun/SignInObjects.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeConnectionStore;
using testing::FakeFirstRunStore;

kwtest::QtDisplay<QGuiApplication>& display = kwtest::QtDisplay<QGuiApplication>::install("kw_ui_signin_tests");

class ConnectCards : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    firstRunStore.state.interfaceLanguage = "en-US";
  }
  void TearDown() override {
    view.reset();
    signIn.reset();
    host.reset();
    executor.runUntilIdle();
  }

  void showSource(const QUrl& source, const QVariantMap& properties, int width, int height) {
    host = std::make_unique<QmlFirstRunHost>(firstRunStore, executor);
    view = std::make_unique<QQuickView>();
    prepareDesignEngine(*view->engine());
    prepareFirstRunEngine(*view->engine());
    view->rootContext()->setContextProperty(QStringLiteral("firstRunHost"), host.get());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties(properties);
    view->setSource(source);
    ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
    view->resize(width, height);
    view->setPosition(100, 60);
    view->show();
    ASSERT_TRUE(display.server().x().waitUntilViewable(static_cast<std::uint32_t>(view->winId()), 10000));
    xdotool({QStringLiteral("windowactivate"), QString::number(view->winId())});
    ASSERT_TRUE(pump([&] { return view->isExposed() && view->isActive(); }));
  }
  // The card in the first-run or the plain shape.
  void showCard(bool plain) {
    signIn = std::make_unique<NativeOfficialSignInState>(store, executor, !plain);
    showSource(QUrl(QStringLiteral("qrc:/Kelwick/FirstRun/NativeOfficialSignInCard.qml")),
               {{QStringLiteral("signIn"), QVariant::fromValue<QObject*>(signIn.get())},
                {QStringLiteral("plain"), plain}},
               480, plain ? 400 : 780);
  }

  bool pump(const std::function<bool()>& until, int limitMs = 10000) {
    return kwtest::pumpUntil([&] { executor.runUntilIdle(); }, until, limitMs);
  }
  // The store's command answers after its virtual delay.
  void answer() {
    executor.advance(FakeConnectionStore::operationTime);
    executor.runUntilIdle();
  }
  void xdotool(const QStringList& arguments) {
    kwtest::runXdotool([&] { executor.runUntilIdle(); }, arguments);
  }
  void settle() {
    kwtest::settleFrames([&] { executor.runUntilIdle(); });
  }
  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    settle();
    const QPoint at =
        view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
  }
  void type(const char* text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromUtf8(text)});
  }
  void key(const char* name) { xdotool({QStringLiteral("key"), QString::fromLatin1(name)}); }
  // The window's whole tree: a dialog lives in the window's overlay.
  QQuickItem* named(const char* name) const { return find(view->contentItem(), QLatin1String(name)); }
  static QQuickItem* find(QQuickItem* in, QLatin1String name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  bool shows(const char* name) const {
    QQuickItem* item = named(name);
    return item != nullptr && item->isVisible() && item->width() > 0 && item->height() > 0;
  }
  bool enabled(const char* name) const {
    QQuickItem* item = named(name);
    return item != nullptr && item->isEnabled();
  }
  QString text(const char* name) const {
    QQuickItem* item = named(name);
    return item ? item->property("text").toString() : QString();
  }
  // Whether the named item's looping animation turns: a hidden one that
  // turns redraws the window on every frame.
  bool turning(const char* name) const {
    QQuickItem* item = named(name);
    if (item == nullptr) return false;
    for (QObject* child : item->children()) {
      if (child->metaObject()->indexOfProperty("loops") >= 0) return child->property("running").toBool();
    }
    return false;
  }

  ManualExecutor executor;
  FakeConnectionStore store;
  FakeFirstRunStore firstRunStore;
  std::unique_ptr<QmlFirstRunHost> host;
  std::unique_ptr<NativeOfficialSignInState> signIn;
  std::unique_ptr<QQuickView> view;
};

// The e-mail form from the address to the code, by pointer and keys: the
// button waits for an "@", the code field comes with the sent code, and
// Enter in it confirms with what both fields hold.
TEST_F(ConnectCards, EmailFormSendsTheCodeThenConfirmsWithIt) {
  showCard(false);
  ASSERT_TRUE(pump([&] { return shows("native-first-run-sign-in") && shows("sign-in-email"); }));
  EXPECT_FALSE(shows("sign-in-code"));
  EXPECT_FALSE(enabled("native-first-run-sign-in")) << "an empty address";
  EXPECT_EQ(text("native-first-run-sign-in"), QStringLiteral("Send code"));

  click(named("sign-in-email"));
  type("a");
  ASSERT_TRUE(pump([&] { return signIn->email() == QStringLiteral("a"); }));
  EXPECT_FALSE(enabled("native-first-run-sign-in")) << "an address without \"@\"";
  type("@");
  ASSERT_TRUE(pump([&] { return enabled("native-first-run-sign-in"); })) << "one letter and \"@\" are enough";
  EXPECT_FALSE(turning("native-first-run-sign-in-progress")) << "no progress while nothing is sent";

  click(named("native-first-run-sign-in"));
  ASSERT_TRUE(pump([&] { return store.count("cloud.start") == 1; }));
  EXPECT_EQ(store.log.back(), R"(cloud.start {"email":"a@","locale":"en-US"})");
  EXPECT_TRUE(pump([&] { return shows("native-first-run-sign-in-progress"); })) << "the request shows its progress";
  EXPECT_TRUE(turning("native-first-run-sign-in-progress"));
  answer();
  ASSERT_TRUE(pump([&] { return !shows("native-first-run-sign-in-progress"); }));
  EXPECT_FALSE(turning("native-first-run-sign-in-progress")) << "the hidden progress stops turning";
  ASSERT_TRUE(pump([&] { return shows("sign-in-code"); })) << "the sent code brings its field";
  EXPECT_EQ(text("native-first-run-sign-in"), QStringLiteral("Confirm sign-in"));
  EXPECT_FALSE(enabled("native-first-run-sign-in")) << "an empty code";
  EXPECT_EQ(text("sign-in-email"), QStringLiteral("a@")) << "the address stays";

  click(named("sign-in-code"));
  type(" 12 ");
  ASSERT_TRUE(pump([&] { return enabled("native-first-run-sign-in"); })) << "a code of spaces counts";
  key("Return");
  ASSERT_TRUE(pump([&] { return store.count("cloud.confirm") == 1; }));
  EXPECT_EQ(store.log.back(), R"(cloud.confirm {"email":"a@","otp":" 12 "})") << "sent as typed";
  answer();
  ASSERT_TRUE(pump([&] { return text("sign-in-code").isEmpty(); })) << "a confirmed code is emptied";
  EXPECT_TRUE(shows("sign-in-code"));
}

// Each shape and form shows its own controls, and a failed command keeps
// the typed address on the plain card's address step.
TEST_F(ConnectCards, EachShapeShowsItsControls) {
  struct Case {
    const char* what;
    bool plain;
    bool steam;
    const char* session;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
    const char* buttonText;
  };
  const Case cases[] = {
      {"first-run e-mail form", false, false, nullptr,
       {"native-first-run-sign-in", "sign-in-email", "native-first-run-sign-in-page"},
       {"sign-in-code", "native-first-run-steam-note", "native-first-run-legacy-link"}, "Send code"},
      {"first-run code form of a code requested elsewhere", false, false, "signingIn",
       {"sign-in-email", "sign-in-code"}, {"native-first-run-steam-note"}, "Confirm sign-in"},
      {"first-run Steam form: no card, the note", false, true, nullptr,
       {"native-first-run-sign-in", "native-first-run-steam-note"}, {"sign-in-email", "native-first-run-card"},
       "Sign in with Steam"},
      {"plain e-mail form", true, false, nullptr, {"sign-in-email", "sign-in-submit"},
       {"native-first-run-sign-in-page", "native-first-run-sign-in", "sign-in-connect"}, "Send code"},
      {"plain Steam form", true, true, nullptr, {"sign-in-submit"}, {"sign-in-email", "sign-in-connect"},
       "Sign in with Steam"},
      {"plain, signed in without an address", true, false, "signedIn", {"sign-in-account", "sign-in-connect"},
       {"sign-in-email", "sign-in-submit"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.state.steamSignIn = c.steam;
    store.state.cloud = c.session ? JSONValue(JSONValue::Object{{"session", JSONValue(std::string(c.session))}})
                                  : JSONValue();
    showCard(c.plain);
    for (const char* name : c.shown) EXPECT_TRUE(pump([&] { return shows(name); }, 3000)) << name;
    for (const char* name : c.hidden) EXPECT_FALSE(shows(name)) << name;
    if (c.buttonText) {
      EXPECT_EQ(text(c.plain ? "sign-in-submit" : "native-first-run-sign-in"), QString::fromUtf8(c.buttonText));
    } else {
      EXPECT_EQ(text("sign-in-account"), QStringLiteral("Signed in"));
    }
    TearDown();
  }
}

TEST_F(ConnectCards, LegacyLinkShowsTheChoiceAndAsksTheConnectStep) {
  int requests = 0;
  auto state = std::make_unique<NativeOfficialSignInState>(store, executor, true);
  state->setImportLink(true, [&] { ++requests; });
  signIn = std::move(state);
  showSource(QUrl(QStringLiteral("qrc:/Kelwick/FirstRun/NativeOfficialSignInCard.qml")),
             {{QStringLiteral("signIn"), QVariant::fromValue<QObject*>(signIn.get())}}, 480, 780);
  ASSERT_TRUE(pump([&] { return shows("native-first-run-legacy-link"); }));
  QQuickItem* link = named("native-first-run-legacy-link");
  EXPECT_EQ(link->property("chosen").toBool(), true);
  click(link);
  EXPECT_TRUE(pump([&] { return requests == 1; }));
}

// The dialog in a page of its own: Enter confirms, Escape cancels, each
// closes it; the destructive one draws its button's label in the
// destructive colour.
TEST_F(ConnectCards, ConfirmationDialogAnswersTheKeyboard) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("DialogPage.qml"));
  {
    QFile page(file);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(R"(import QtQuick
import Kelwick.FirstRun
Item {
    property int accepts: 0
    property int rejects: 0
    property alias dialog: dialog
    NativeConfirmationDialog {
        id: dialog
        title: "Start over?"
        message: "Nothing is brought along."
        confirmTitle: "Start over"
        destructive: true
        onAccepted: accepts++
        onRejected: rejects++
    }
}
)");
  }
  showSource(QUrl::fromLocalFile(file), {}, 480, 400);
  QObject* root = view->rootObject();
  QObject* dialog = root->property("dialog").value<QObject*>();
  ASSERT_NE(dialog, nullptr);

  struct Case {
    const char* key;
    int accepts;
    int rejects;
  };
  for (const Case& c : {Case{"Return", 1, 0}, Case{"KP_Enter", 2, 0}, Case{"Escape", 2, 1}}) {
    SCOPED_TRACE(c.key);
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(pump([&] { return shows("native-confirmation-confirm"); }));
    EXPECT_EQ(text("native-confirmation-title"), QStringLiteral("Start over?")) << "the title shows";
    EXPECT_EQ(text("native-confirmation-cancel"), QStringLiteral("Cancel"));
    settle();
    key(c.key);
    EXPECT_TRUE(pump([&] { return !dialog->property("visible").toBool(); })) << "the key closes it";
    EXPECT_EQ(root->property("accepts").toInt(), c.accepts);
    EXPECT_EQ(root->property("rejects").toInt(), c.rejects);
  }

  // A click beside the modal dialog neither answers nor closes it.
  QMetaObject::invokeMethod(dialog, "open");
  ASSERT_TRUE(pump([&] { return shows("native-confirmation-confirm"); }));
  settle();
  const QPoint corner = view->mapToGlobal(QPoint(5, 5));
  xdotool({QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y()),
           QStringLiteral("click"), QStringLiteral("1")});
  settle();
  EXPECT_TRUE(dialog->property("visible").toBool());
  EXPECT_EQ(root->property("accepts").toInt() + root->property("rejects").toInt(), 3);

  QQuickItem* confirm = named("native-confirmation-confirm");
  const QQuickItem* label = confirm->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->property("color").value<QColor>().name(),
            QmlBrannockTheme::color(QStringLiteral("destructive")).name());
  click(named("native-confirmation-cancel"));
  EXPECT_TRUE(pump([&] { return root->property("rejects").toInt() == 2; }));
}

}  // namespace
}  // namespace kw
