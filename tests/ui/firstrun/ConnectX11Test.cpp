// The connect step's and the connection page's real QML over fake stores,
// in a window on a display of the test's own (Xvfb with openbox). Text
// reaches the invitation field through the X clipboard and Ctrl+V, the
// pointer through xdotool, as a user's would; the models run on a manual
// executor in virtual time that the test turns between events.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/store/testing/FakeConnectionStore.h"
#include "tests/store/testing/FakeFirstRunStore.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/design/DesignEngine.h"
#include "ui/firstrun/ConnectObjects.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/FirstRunObjects.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeConnectionStore;
using testing::FakeFirstRunStore;

kwtest::QtDisplay<QGuiApplication>& display = kwtest::QtDisplay<QGuiApplication>::install("kw_ui_connect_tests");

const QString validInvitation = QStringLiteral(
    R"({"endpoint": "https://pair.example.org:8443/kelwick", "challengeId": "abcdefghijklmnopqrstuv", "code": "12345678"})");

class ConnectView : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLanguage::shared().apply("en-US");
    firstRunStore.state.interfaceLanguage = "en-US";
    firstRunStore.state.selfHostedEdition = true;
  }
  void TearDown() override {
    view.reset();
    connectHost.reset();
    firstRunHost.reset();
    executor.runUntilIdle();
  }

  // The view, with `firstRun` as given, in a window `width` × `height`.
  void show(bool firstRun, int width = 480, int height = 780) {
    firstRunHost = std::make_unique<QmlFirstRunHost>(firstRunStore, executor);
    connectHost = std::make_unique<QmlConnectHost>(store, executor, "Ada's laptop");
    view = std::make_unique<QQuickView>();
    prepareDesignEngine(*view->engine());
    prepareFirstRunEngine(*view->engine());
    view->rootContext()->setContextProperty(QStringLiteral("firstRunHost"), firstRunHost.get());
    view->rootContext()->setContextProperty(QStringLiteral("connectHost"), connectHost.get());
    view->setInitialProperties({{QStringLiteral("firstRun"), firstRun}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Kelwick/FirstRun/NativeBackendConnectionView.qml")));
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
  void settle() {
    kwtest::settleFrames([&] { executor.runUntilIdle(); });
  }
  void click(QQuickItem* item) {
    settle();
    const QPoint at =
        view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
  }
  // Replaces the field's text with `text` through the clipboard, as a paste.
  void paste(QQuickItem* field, const QString& text) {
    click(field);
    QGuiApplication::clipboard()->setText(text);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")});
    pump([&] { return field->property("text").toString() == text; });
  }
  QQuickItem* named(const char* name) const { return find(view->rootObject(), QLatin1String(name)); }
  static QQuickItem* find(QQuickItem* in, QLatin1String name) {
    if (in == nullptr) return nullptr;
    if (in->objectName() == name && in->isVisible()) return in;
    for (QQuickItem* child : in->childItems()) {
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }
  bool shows(const char* name) const {
    QQuickItem* item = named(name);
    return item != nullptr && item->isVisible();
  }
  QObject* connection() const { return view->rootObject()->property("connection").value<QObject*>(); }

  ManualExecutor executor;
  FakeFirstRunStore firstRunStore;
  FakeConnectionStore store;
  std::unique_ptr<QmlFirstRunHost> firstRunHost;
  std::unique_ptr<QmlConnectHost> connectHost;
  std::unique_ptr<QQuickView> view;
};

TEST_F(ConnectView, APastedInvitationNamesItsHostAndEnablesTheRequest) {
  ASSERT_NO_FATAL_FAILURE(show(true));
  QQuickItem* field = named("native-backend-invitation");
  QQuickItem* request = named("native-backend-pairing-request");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(request->isEnabled()) << "nothing pasted yet";

  struct Case {
    const char* what;
    QString pasted;
    bool invalid;
    QString target;
  };
  const Case cases[] = {
      {"the invitation object", validInvitation, false, QStringLiteral("Connect to pair.example.org")},
      {"a text that is no invitation", QStringLiteral("hello there"), true, QString()},
      {"the operator's line, around an invitation to a loopback server",
       QStringLiteral(R"({"type": "invitation", "note": 1, "invitation": {"endpoint": "http://127.0.0.1:9000",)"
                      R"( "challengeId": "abcdefghijklmnopqrstuv", "code": "12345678"}})"),
       false, QStringLiteral("Connect to 127.0.0.1")},
      {"an invitation with text after it", validInvitation + QStringLiteral(" thanks"), true, QString()},
      {"blanks only", QStringLiteral("  \n "), false, QString()},
  };
  for (const Case& c : cases) {
    paste(field, c.pasted);
    EXPECT_EQ(field->property("text").toString(), c.pasted) << c.what;
    settle();
    EXPECT_EQ(shows("native-backend-invitation-invalid"), c.invalid) << c.what;
    EXPECT_EQ(shows("native-backend-pairing-target"), !c.target.isEmpty()) << c.what;
    if (!c.target.isEmpty()) {
      EXPECT_EQ(named("native-backend-pairing-target")->property("text").toString(), c.target) << c.what;
    }
    EXPECT_EQ(request->isEnabled(), !c.target.isEmpty()) << c.what;
  }

  // The request sends what was pasted with the device's name, and the page
  // then waits for the approval.
  paste(field, validInvitation);
  ASSERT_TRUE(pump([&] { return request->isEnabled(); }));
  click(request);
  ASSERT_TRUE(pump([&] { return store.count("request") == 1; }));
  EXPECT_EQ(store.log.back(),
            "request https://pair.example.org:8443/kelwick abcdefghijklmnopqrstuv 12345678 [Ada's laptop]");
  executor.advance(FakeConnectionStore::operationTime);
  ASSERT_TRUE(pump([&] { return shows("native-backend-pairing-complete"); }));
  EXPECT_TRUE(shows("native-backend-pairing-approval"));
  EXPECT_TRUE(shows("native-backend-pairing-cancel"));
  EXPECT_FALSE(shows("native-backend-pairing-request"));
  EXPECT_FALSE(shows("native-backend-invitation"));
}

TEST_F(ConnectView, ARefusedRequestShowsTheRejectionUnderTheForm) {
  store.state.lastPairingRejection = "配对码不对。核对邀请里的八位数字。";
  NativeLanguage::shared().apply("zh-CN");
  ASSERT_NO_FATAL_FAILURE(show(true));
  ASSERT_TRUE(pump([&] { return shows("native-backend-pairing-rejection"); }));
  EXPECT_EQ(named("native-backend-pairing-rejection")->property("text").toString(),
            QStringLiteral("配对码不对。核对邀请里的八位数字。"));
  // A new invitation can be pasted and sent at once.
  paste(named("native-backend-invitation"), validInvitation);
  EXPECT_TRUE(pump([&] { return named("native-backend-pairing-request")->isEnabled(); }));
}

TEST_F(ConnectView, TheManualFieldsPairWithoutAnInvitationAndHideTheCode) {
  ASSERT_NO_FATAL_FAILURE(show(true));
  QQuickItem* request = named("native-backend-pairing-request");
  click(named("native-backend-manual-header"));
  ASSERT_TRUE(pump([&] { return shows("native-backend-pairing-code"); }));
  QQuickItem* code = named("native-backend-pairing-code");
  EXPECT_EQ(code->property("echoMode").toInt(), 2) << "the code is typed as a password";

  for (const auto& [name, text] : {std::pair{"native-backend-endpoint", "https://pair.example.org"},
                                   std::pair{"native-backend-challenge", "abcdefghijklmnopqrstuv"},
                                   std::pair{"native-backend-pairing-code", "12345678"}}) {
    EXPECT_FALSE(request->isEnabled()) << "before " << name;
    click(named(name));
    xdotool({QStringLiteral("type"), QString::fromUtf8(text)});
    ASSERT_TRUE(pump([&, n = name] { return named(n)->property("text").toString() == QString::fromUtf8(text); }));
  }
  ASSERT_TRUE(pump([&] { return request->isEnabled(); }));
  // The open fields push the button below the window: scroll to it.
  QQuickItem* scroller = named("native-first-run-scroll");
  scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
  click(request);
  ASSERT_TRUE(pump([&] { return store.count("request") == 1; }));
  EXPECT_EQ(store.log.back(), "request https://pair.example.org abcdefghijklmnopqrstuv 12345678 [Ada's laptop]");
}

TEST_F(ConnectView, TheProfileStepOffersTheChoiceOrTheMigrationsButtons) {
  store.state.inactiveProfile = true;
  store.state.emptyProfileCreation = true;
  store.state.hasLegacyProfile = true;
  store.state.legacyProfileKeys = true;
  ASSERT_NO_FATAL_FAILURE(show(true));
  ASSERT_TRUE(pump([&] { return shows("native-backend-profile-step"); }));
  EXPECT_TRUE(shows("native-first-run-settle-empty"));
  EXPECT_TRUE(shows("native-first-run-settle-import"));
  EXPECT_FALSE(shows("native-backend-profile-resume"));
  EXPECT_EQ(store.count("prepare"), 0) << "with a choice to make nothing is prepared by itself";

  // An interrupted import: the resume and abort replace the choice.
  store.change([](NativeConnectionReading& s) {
    s.pendingProfileImport = parseJSON(R"({"migrationId": "mig-42"})");
  });
  ASSERT_TRUE(pump([&] { return shows("native-backend-profile-resume"); }));
  EXPECT_TRUE(shows("native-backend-profile-abort"));
  EXPECT_FALSE(shows("native-first-run-settle-empty"));
  click(named("native-backend-profile-resume"));
  EXPECT_TRUE(pump([&] { return store.count("resume") == 1; }));
}

TEST_F(ConnectView, TheConnectionPageShowsOneSectionAndTheLoadingRowBesideIt) {
  struct Case {
    const char* what;
    std::function<void(NativeConnectionReading&)> edit;
    const char* section;
    bool loading;
  };
  const Case cases[] = {
      {"starting wins over a keychain failure and a migration",
       [](NativeConnectionReading& s) {
         s.starting = true;
         s.connectionFailureCode = "vault_timeout";
         s.pendingProfileImport = parseJSON(R"({"migrationId": "mig-42"})");
       },
       "native-backend-restoring", false},
      {"a refused keyring wins over a migration",
       [](NativeConnectionReading& s) {
         s.connectionFailureCode = "vault_access_failed";
         s.pendingProfileImport = parseJSON(R"({"migrationId": "mig-42"})");
       },
       "native-backend-keychain", false},
      {"a running migration keeps its section and shows the loading row",
       [](NativeConnectionReading& s) {
         s.connectionFailureCode = "handshake_failed";
         s.pendingProfileImport = parseJSON(R"({"migrationId": "mig-42"})");
         s.profileImporting = true;
       },
       "native-backend-migration", true},
      {"nothing bound", [](NativeConnectionReading&) {}, "native-backend-self-hosted", false},
  };
  const char* sections[] = {"native-backend-restoring", "native-backend-keychain", "native-backend-migration",
                            "native-backend-self-hosted", "native-backend-official"};
  ASSERT_NO_FATAL_FAILURE(show(false));
  for (const Case& c : cases) {
    store.change([&](NativeConnectionReading& s) {
      s = NativeConnectionReading{};
      c.edit(s);
    });
    ASSERT_TRUE(pump([&] { return shows(c.section); })) << c.what;
    for (const char* other : sections) {
      if (std::string(other) != c.section) {
        EXPECT_FALSE(shows(other)) << c.what << ": " << other;
      }
    }
    EXPECT_EQ(shows("native-backend-loading"), c.loading) << c.what;
  }
  // The migration's id is shown as it is stored, to be selected and copied.
  store.change([](NativeConnectionReading& s) {
    s = NativeConnectionReading{};
    s.pendingProfileImport = parseJSON(R"({"migrationId": "mig-42"})");
  });
  ASSERT_TRUE(pump([&] { return shows("native-backend-migration-id"); }));
  EXPECT_EQ(named("native-backend-migration-id")->property("text").toString(), QStringLiteral("mig-42"));
  EXPECT_TRUE(named("native-backend-migration-id")->property("selectByMouse").toBool());
}

}  // namespace
}  // namespace kw
