// kelwick-ui-gallery [--workbench|--firstrun|--chat|--home|--records|--settings|--review|--devtools] [--language zh-CN|en-US|ja-JP] [--scene NAME] OUTPUT-DIR
//
// Draws the design system's scenes (with --workbench: the workbench
// window's scenes, its real content over a store in each scene's state;
// with --firstrun: the first-run pages over a store in each scene's state,
// their sprites read from the staged presentation resources; with --chat:
// the chat page over a chat store in each scene's state; with --home: the
// home page over a home store in each scene's state; with --records: the
// detail stack and the correction receipt over a detail store in each
// scene's state; with --settings: the settings window over a settings store
// in each scene's state; with --review: the review window's page over a
// review store in each scene's state; with --devtools: the developer
// tools' sheets over a developer store in each scene's state)
// offscreen with Qt Quick's software
// renderer and writes one PNG per scene and language into OUTPUT-DIR,
// named SCENE-LANGUAGE.png. Without --language every scene is drawn in
// zh-CN, and the scenes with text in en-US and ja-JP too. States (hover,
// pressed, focus, open menus) are reached by input events synthesized for
// the window.
// For each probe of a scene it prints
//   probe FILE X Y TOKEN
// (device pixels): the pixel there must show TOKEN over the paper colour.
#include <QCoreApplication>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/localization/NativeLanguage.h"
#include "support/async/ManualExecutor.h"
#include "app/firstrun/NativeBackendConnectionModel.h"
#include "tests/store/testing/FakeConnectionStore.h"
#include "tests/store/testing/FakeFirstRunStore.h"
#include "tools/uigallery/ChatScenes.h"
#include "tools/uigallery/HomeScenes.h"
#include "tools/uigallery/DevToolsScenes.h"
#include "tools/uigallery/IntegrationScenes.h"
#include "tools/uigallery/SettingsScenes.h"
#include "tools/uigallery/RecordScenes.h"
#include "tools/uigallery/ReviewScenes.h"
#include "tools/uigallery/ComposerScenes.h"
#include "tools/uigallery/ConnectCardScenes.h"
#include "tools/uigallery/FirstRunScenes.h"
#include "tools/uigallery/GuideScenes.h"
#include "tools/uigallery/GalleryScenes.h"
#include "tools/uigallery/WorkbenchScenes.h"
#include "ui/chat/ChatEngine.h"
#include "ui/chat/ChatObjects.h"
#include "ui/home/DetailObjects.h"
#include "ui/home/HomeEngine.h"
#include "ui/home/HomeObjects.h"
#include "app/settings/NativeCompanionDevicesModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "services/NativeUserDefaults.h"
#include "ui/settings/CompanionDevicesObjects.h"
#include "platform/fake/FakeWindowSource.h"
#include "ui/settings/SettingsObjects.h"
#include "ui/settings/SettingsView.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/FirstRunObjects.h"
#include "ui/firstrun/ConnectObjects.h"
#include "ui/firstrun/SignInObjects.h"
#include "ui/review/ReviewObjects.h"
#include "ui/review/ReviewView.h"
#include "ui/workbench/WorkbenchView.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kelwick-ui-gallery [--workbench|--firstrun|--chat|--home|--records|--settings|--review|--devtools] [--language zh-CN|en-US|ja-JP] [--scene NAME] "
               "OUTPUT-DIR\n");
  return 2;
}

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class Renderer {
 public:
  explicit Renderer(QQuickWidget& view) : view_(view) {}

  void move(QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, view_.mapToGlobal(at), Qt::NoButton, buttons_, Qt::NoModifier);
    QCoreApplication::sendEvent(&view_, &event);
    settle();
  }
  void button(QEvent::Type type, QPointF at) {
    buttons_ = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, view_.mapToGlobal(at), Qt::LeftButton, buttons_, Qt::NoModifier);
    QCoreApplication::sendEvent(&view_, &event);
    settle();
  }
  bool tabTo(QQuickItem* item) {
    for (int i = 0; i < 80 && !item->hasActiveFocus(); ++i) {
      QTest::keyClick(&view_, Qt::Key_Tab);
      settle();
    }
    return item->hasActiveFocus();
  }
  // The pointer rests in a corner that no scene uses.
  QPointF rest() const { return {1, 1}; }

  // A QQuickWidget draws its whole scene for every frame, so a picture
  // shows each change (a window's own software renderer repaints only the
  // regions it tracked, and misses some).
  QImage grab() {
    settle();
    QImage picture = view_.grabFramebuffer();
    picture.setDevicePixelRatio(view_.devicePixelRatioF());
    return picture;
  }

 private:
  QQuickWidget& view_;
  Qt::MouseButtons buttons_ = Qt::NoButton;
};

void collect(QQuickItem* item, std::vector<QQuickItem*>& into) {
  into.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, into);
}

// Copies `item`'s area (with room for rings) from `from` onto `onto`.
void paste(QImage& onto, const QImage& from, QQuickItem* item) {
  const qreal ratio = from.devicePixelRatio();
  // Its own rectangle: a text field's bounding rectangle is its text's.
  const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-3, -3, 3, 3);
  const QRect pixels(QPoint(int(scene.left() * ratio), int(scene.top() * ratio)),
                     QPoint(int(scene.right() * ratio), int(scene.bottom() * ratio)));
  QPainter painter(&onto);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRectF target(pixels.left() / ratio, pixels.top() / ratio, pixels.width() / ratio, pixels.height() / ratio);
  painter.drawImage(target, from, pixels);
}

// Loads `source` into `view` over the paper colour with `mode`; false, with
// the engine's errors printed, when the page does not load.
bool loadPage(QQuickWidget& view, const QUrl& source,
              QQuickWidget::ResizeMode mode = QQuickWidget::SizeRootObjectToView) {
  view.setClearColor(kw::QmlBrannockTheme::color(QStringLiteral("paper")));
  view.setResizeMode(mode);
  view.setSource(source);
  if (view.status() == QQuickWidget::Ready && view.rootObject()) return true;
  for (const auto& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
  std::fprintf(stderr, "kelwick-ui-gallery: %s does not load\n", qPrintable(source.toString()));
  return false;
}

bool render(const kw::GalleryScene& scene, const std::string& language, const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  QQuickWidget view;
  kw::prepareDesignEngine(*view.engine());
  if (!loadPage(view, QUrl(QString::fromStdString(scene.source)), QQuickWidget::SizeViewToRootObject)) return false;
  view.show();
  view.activateWindow();
  settle();
  Renderer renderer(view);
  renderer.move(renderer.rest());
  QImage picture = renderer.grab();

  std::vector<QQuickItem*> items;
  collect(view.rootObject(), items);
  const std::string file = scene.name + "-" + language + ".png";
  // One kind of state after the other: the pointer's states first, then
  // the keyboard's, then clicks, which may change the layout.
  const QStringList kinds = {QStringLiteral("hover"), QStringLiteral("pressed"), QStringLiteral("focus"),
                             QStringLiteral("click"), QStringLiteral("open")};
  std::vector<std::pair<QQuickItem*, QString>> marked;
  for (const QString& kind : kinds) {
    for (QQuickItem* item : items) {
      if (item->objectName().endsWith(QLatin1Char('@') + kind)) marked.emplace_back(item, kind);
    }
  }
  for (const auto& [item, state] : marked) {
    const QString name = item->objectName();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (state == QLatin1String("hover")) {
      // Two steps inside, so the item sees the pointer enter and rest.
      renderer.move(centre - QPointF(2, 2));
      renderer.move(centre);
      paste(picture, renderer.grab(), item);
      renderer.move(renderer.rest());
    } else if (state == QLatin1String("pressed")) {
      renderer.move(centre);
      renderer.button(QEvent::MouseButtonPress, centre);
      paste(picture, renderer.grab(), item);
      // Released away from it, so the press does nothing.
      renderer.move(renderer.rest());
      renderer.button(QEvent::MouseButtonRelease, renderer.rest());
    } else if (state == QLatin1String("focus")) {
      if (!renderer.tabTo(item)) {
        std::fprintf(stderr, "kelwick-ui-gallery: %s: Tab does not reach %s\n", file.c_str(), qPrintable(name));
        return false;
      }
      paste(picture, renderer.grab(), item);
    } else if (state == QLatin1String("click") || state == QLatin1String("open")) {
      renderer.move(centre);
      renderer.button(QEvent::MouseButtonPress, centre);
      renderer.button(QEvent::MouseButtonRelease, centre);
      renderer.move(renderer.rest());
      // What the click starts (a turning chevron, an opening menu) ends.
      QTest::qWait(400);
      if (state == QLatin1String("open")) {
        picture = renderer.grab();
      } else {
        paste(picture, renderer.grab(), item);
      }
    }
  }
  const std::filesystem::path path = output / file;
  if (!picture.save(QString::fromStdString(path.string()), "PNG")) {
    std::fprintf(stderr, "kelwick-ui-gallery: cannot write %s\n", path.c_str());
    return false;
  }
  const qreal ratio = picture.devicePixelRatio();
  for (QQuickItem* item : items) {
    const QString name = item->objectName();
    if (!name.startsWith(QLatin1String("probe="))) continue;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    std::printf("probe %s %d %d %s\n", file.c_str(), int(centre.x() * ratio), int(centre.y() * ratio),
                qPrintable(name.mid(6)));
  }
  std::printf("wrote %s\n", path.c_str());
  return true;
}

// Lets the models' passes and the frames settle, then writes the view's
// picture to `path`.
bool writePicture(QQuickWidget& view, kw::ManualExecutor& executor, const std::filesystem::path& path) {
  for (int i = 0; i < 4; ++i) {
    executor.runUntilIdle();
    settle();
  }
  Renderer renderer(view);
  renderer.move(renderer.rest());
  QImage picture = renderer.grab();
  if (!picture.save(QString::fromStdString(path.string()), "PNG")) {
    std::fprintf(stderr, "kelwick-ui-gallery: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("wrote %s\n", path.c_str());
  return true;
}

// The guide and the sheets the first run's views fill load and write their
// pictures the way every page here does.
kw::GalleryPictureHooks pictureHooks() {
  return {[](QQuickWidget& view, const QUrl& source) {
            return loadPage(view, source, QQuickWidget::SizeViewToRootObject);
          },
          writePicture};
}

bool renderWorkbench(const kw::WorkbenchGalleryScene& scene, const std::string& language,
                     const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  kw::GalleryWorkbenchStore store;
  store.state.interfaceLanguage = language;
  scene.prepare(store.state, store.navigation);
  // The models' passes run when the picture is taken, not on a clock.
  kw::ManualExecutor executor;
  kw::WorkbenchView view(store, kw::NativeLanguage::shared(), executor);
  if (view.status() != QQuickWidget::Ready) {
    std::fprintf(stderr, "kelwick-ui-gallery: the workbench does not load\n");
    return false;
  }
  // The window's first size.
  view.resize(480, scene.height);
  view.show();
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

bool renderFirstRun(const kw::FirstRunGalleryScene& scene, const std::string& language,
                    const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  kw::testing::FakeFirstRunStore store;
  store.state.interfaceLanguage = language;
  store.state.presentationRoot = KW_PRESENTATION_DIR;
  scene.prepare(store.state);
  if (store.state.permissions.isObject()) store.answers["permissions.get"] = store.state.permissions;
  kw::ManualExecutor executor;
  kw::QmlFirstRunHost host(store, executor);
  QQuickWidget view;
  kw::prepareDesignEngine(*view.engine());
  kw::prepareFirstRunEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("firstRunHost"), &host);
  const char* source = scene.page == "meeting"      ? "qrc:/Kelwick/FirstRun/NativeFirstRunMeetingView.qml"
                       : scene.page == "onboarding" ? "qrc:/Kelwick/FirstRun/NativeOnboardingContent.qml"
                                                    : "qrc:/gallery/FirstRunSprites.qml";
  if (!loadPage(view, QUrl(QString::fromLatin1(source)))) return false;
  view.resize(scene.width, scene.height);
  view.show();
  executor.runUntilIdle();
  settle();
  if (scene.drive) {
    QObject* page = view.rootObject()->property("page").value<QObject*>();
    if (page == nullptr) {
      std::fprintf(stderr, "kelwick-ui-gallery: %s has no page to drive\n", scene.name.c_str());
      return false;
    }
    scene.drive(*page, executor);
  }
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

// A card of the connect step over a connection store in the scene's state.
bool renderConnectCard(const kw::ConnectCardGalleryScene& scene, const std::string& language,
                       const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  kw::testing::FakeFirstRunStore firstRunStore;
  firstRunStore.state.interfaceLanguage = language;
  firstRunStore.state.presentationRoot = KW_PRESENTATION_DIR;
  kw::testing::FakeConnectionStore store;
  scene.prepare(store.state);
  kw::ManualExecutor executor;
  kw::QmlFirstRunHost host(firstRunStore, executor);
  kw::NativeOfficialSignInState signIn(store, executor, scene.card == "sign-in");
  // The pending-import card reads the connect step's texts.
  kw::NativeBackendConnectionModel connect(store, executor, true, "Gallery");
  QQmlPropertyMap connection;
  connection.insert(QStringLiteral("pendingImportLine"), QString::fromStdString(connect.pendingImportLine()));
  connection.insert(QStringLiteral("pendingMigrationId"), QString::fromStdString(connect.pendingMigrationId()));
  QQuickWidget view;
  kw::prepareDesignEngine(*view.engine());
  kw::prepareFirstRunEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("firstRunHost"), &host);
  view.rootContext()->setContextProperty(QStringLiteral("gallerySignIn"), &signIn);
  view.rootContext()->setContextProperty(QStringLiteral("galleryConnection"), &connection);
  view.rootContext()->setContextProperty(QStringLiteral("galleryCard"), QString::fromStdString(scene.card));
  kw::QmlConnectHost connectHost(store, executor, "Gallery");
  view.rootContext()->setContextProperty(QStringLiteral("connectHost"), &connectHost);
  if (!loadPage(view, QUrl(QStringLiteral("qrc:/gallery/ConnectCards.qml")))) return false;
  view.resize(scene.width, scene.height);
  view.show();
  executor.runUntilIdle();
  settle();
  if (scene.drive) scene.drive(signIn, executor);
  if (!scene.invitation.empty()) {
    // Into the field, as a paste puts it there.
    if (QObject* field = view.rootObject()->findChild<QObject*>(QStringLiteral("native-backend-invitation"))) {
      field->setProperty("text", QString::fromStdString(scene.invitation));
    }
    QTest::qWait(400);
  }
  if (!scene.confirmation.empty()) {
    QObject* connectView = view.rootObject()->findChild<QObject*>(QStringLiteral("native-first-run-connection"));
    QObject* state = connectView ? connectView->property("connection").value<QObject*>() : nullptr;
    if (state == nullptr) {
      std::fprintf(stderr, "kelwick-ui-gallery: %s has no connect step to confirm on\n", scene.name.c_str());
      return false;
    }
    if (scene.confirmation == "import") {
      // The folder panel answers with a folder, and the confirmation follows.
      store.chosenFolder = std::filesystem::path("/home/mira/Brannock 1.3.5");
      QMetaObject::invokeMethod(state, "pressImport");
      executor.advance(std::chrono::milliseconds(200));
    } else {
      QMetaObject::invokeMethod(state, "pressFreshStart");
    }
    executor.runUntilIdle();
    settle();
    // The dialog's opening transition ends.
    QTest::qWait(400);
  }
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

// The chat page over a chat store in the scene's state, at the scene's
// moment, its pictures read from the staged presentation resources.
// A composer scene sets the composer's side of the stores.
bool renderChat(const kw::ChatGalleryScene& scene, const std::string& language, const std::filesystem::path& output,
                const std::function<void(kw::testing::FakeChatStores&)>& composer = {}) {
  kw::NativeLanguage::shared().apply(language);
  kw::testing::FakeChatStores stores;
  kw::testing::FakeChatPageStore& store = stores.page;
  scene.prepare(store, language);
  if (composer) composer(stores);
  kw::ManualExecutor executor;
  kw::QmlChatHost host(stores, executor, KW_PRESENTATION_DIR);
  host.now = [] { return kw::chatGalleryNow(); };
  host.calendar = kw::NativeChatCalendar{kw::chatGalleryTimeZone};
  host.readAloud = [](const std::string&) {};
  QQuickWidget view;
  kw::prepareDesignEngine(*view.engine());
  kw::prepareChatEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("chatHost"), &host);
  if (!loadPage(view, QUrl(QStringLiteral("qrc:/Kelwick/Chat/NativeBrannockView.qml")))) return false;
  view.resize(scene.width, scene.height);
  view.show();
  executor.runUntilIdle();
  settle();
  if (scene.drive) scene.drive(*view.rootObject(), store, executor);
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

// The home store of a scene, with the staged presentation resources for the
// character's mood head.
class GalleryHomeStore final : public kw::NativeHomeStore {
 public:
  explicit GalleryHomeStore(kw::testing::FakeHomeStore& store) : store_(store) {}
  kw::NativeHomeReading homeReading() const override { return store_.homeReading(); }
  kw::ObserverSubscription onHomeWillChange(std::function<void()> observer) override {
    return store_.onHomeWillChange(std::move(observer));
  }
  kw::NativePageCommands& pageCommands() override { return store_.pageCommands(); }
  kw::NativeWorkbenchNavigation& workbenchNavigation() override { return store_.workbenchNavigation(); }
  std::filesystem::path homePresentationRoot() const override { return KW_PRESENTATION_DIR; }

 private:
  kw::testing::FakeHomeStore& store_;
};

// The home page over a home store in the scene's state.
bool renderHome(const kw::HomeGalleryScene& scene, const std::string& language, const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  kw::testing::FakeHomeStore fake;
  scene.prepare(fake, language);
  GalleryHomeStore store(fake);
  kw::ManualExecutor executor;
  kw::QmlHomeHost host(store, executor);
  QQuickWidget view;
  kw::prepareDesignEngine(*view.engine());
  kw::prepareHomeEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("homeHost"), &host);
  if (!loadPage(view, QUrl(QStringLiteral("qrc:/Kelwick/Home/NativeHomeView.qml")))) return false;
  view.resize(scene.width, scene.height);
  view.show();
  for (int i = 0; i < 4; ++i) {
    executor.runUntilIdle();
    settle();
  }
  if (scene.drive) scene.drive(*view.rootObject(), executor);
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

// The detail stack (or, for a receipt scene, one correction receipt) over a
// detail store in the scene's state, on a fixed day so that the retention
// of evidence reads the same in every run.
bool renderRecords(const kw::RecordGalleryScene& scene, const std::string& language,
                   const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  kw::testing::FakeDetailStore store;
  scene.prepare(store, language);
  kw::ManualExecutor executor;
  // 2 March 2026, noon UTC.
  executor.virtualClock().setWallTime(kw::Clock::WallTime(std::chrono::seconds(1772452800)));
  kw::QmlDetailHost host(store, executor);
  QQuickWidget view;
  kw::prepareWorkbenchEngine(*view.engine());
  view.rootContext()->setContextProperty(QStringLiteral("detailHost"), &host);
  view.rootContext()->setContextProperty(
      QStringLiteral("receiptCorrection"),
      scene.correction ? QVariant::fromValue(scene.correction(language)) : QVariant());
  if (!loadPage(view, QUrl(scene.correction ? QStringLiteral("qrc:/gallery/CorrectionReceipt.qml")
                                       : QStringLiteral("qrc:/Kelwick/Workbench/NativeWorkbenchDetailView.qml")))) return false;
  view.resize(scene.width, scene.height);
  view.show();
  for (int i = 0; i < 4; ++i) {
    executor.runUntilIdle();
    settle();
  }
  if (scene.drive) scene.drive(*view.rootObject(), executor);
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

// The visible item of that object name under `in`, searched through the
// item tree (delegates are not QObject children of their view).
QQuickItem* namedItem(QQuickItem* in, const QString& name) {
  if (in->objectName() == name && in->isVisible()) return in;
  for (QQuickItem* child : in->childItems()) {
    if (QQuickItem* found = namedItem(child, name)) return found;
  }
  return nullptr;
}

// The settings window's content over a settings store in the scene's state.
bool renderSettings(const kw::SettingsGalleryScene& scene, const std::string& language,
                    const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  kw::testing::FakeSettingsStore store;
  store.patchDelay = std::chrono::milliseconds(0);
  if (scene.prepare) scene.prepare(store);
  // The window keeps the interface language of the settings.
  if (!store.reading.settings.find("uiLanguage")) {
    kw::JSONValue::Object settings = store.reading.settings.dictionary();
    settings["uiLanguage"] = kw::JSONValue(language);
    store.reading.settings = kw::JSONValue(std::move(settings));
  }
  kw::ManualExecutor executor;
  // The desktop's applications outlive the view that watches them.
  kw::platform::FakeWindowSource windows;
  windows.applications = scene.applications;
  kw::SettingsView view(store, executor, std::make_shared<kw::MemoryUserDefaults>());
  view.settings().windowSource = &windows;
  if (view.status() != QQuickWidget::Ready || !view.rootObject()) {
    for (const auto& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return false;
  }
  kw::testing::FakeConnectionStore signInStore;
  signInStore.state.officialIntegration = true;
  signInStore.state.officialEndpoint = true;
  if (scene.officialSignIn) view.offerOfficialSignIn(signInStore, executor);
  view.resize(scene.width, scene.height);
  view.show();
  executor.runUntilIdle();
  settle();
  if (scene.drive) scene.drive(store, view.model(), executor);
  if (scene.devices) {
    view.model().selectPane(kw::NativeSettingsPane::aiAccount);
    for (int i = 0; i < 3; ++i) {
      executor.advance(std::chrono::milliseconds(500));
      settle();
    }
    scene.devices(store, view.devices(), executor);
    view.companionDevices().refresh();
  }
  // The focus pass scrolls on the next turn; the row then centres itself.
  // The panes' commands answer in a few virtual milliseconds.
  for (int i = 0; i < 4; ++i) {
    executor.runUntilIdle();
    executor.advance(std::chrono::milliseconds(20));
    settle();
  }
  for (const std::string& name : scene.presses) {
    QQuickItem* button = namedItem(view.rootObject(), QString::fromStdString(name));
    // A dialog's button sits in the window's overlay.
    if (!button) button = namedItem(view.quickWindow()->contentItem(), QString::fromStdString(name));
    if (!button || !QMetaObject::invokeMethod(button, "clicked")) {
      std::fprintf(stderr, "%s: no button %s\n", scene.name.c_str(), name.c_str());
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      executor.advance(std::chrono::milliseconds(20));
      settle();
    }
  }
  QTest::qWait(400);
  std::filesystem::create_directories((output / (scene.name + "-" + language + ".png")).parent_path());
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

// The review window's page over a review store in the scene's state, at
// the scene's moment.
bool renderReview(const kw::ReviewGalleryScene& scene, const std::string& language,
                  const std::filesystem::path& output) {
  kw::NativeLanguage::shared().apply(language);
  kw::testing::FakeReviewStore store;
  store.reading.timeZone = kw::JSONValue("Asia/Shanghai");
  store.reading.dataGeneration = 1;
  scene.prepare(store);
  kw::ManualExecutor executor;
  executor.virtualClock().setWallTime(kw::Clock::WallTime(std::chrono::seconds(kw::reviewGalleryNow)));
  kw::ReviewView view(store, executor);
  if (view.status() != QQuickWidget::Ready || !view.rootObject()) {
    for (const auto& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return false;
  }
  view.resize(scene.width, scene.height);
  view.show();
  if (scene.drive) scene.drive(view.model(), executor);
  view.view().refresh();
  return writePicture(view, executor, output / (scene.name + "-" + language + ".png"));
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> language;
  std::optional<std::string> only;
  std::optional<std::filesystem::path> output;
  bool workbench = false;
  bool firstRun = false;
  bool chat = false;
  bool home = false;
  bool records = false;
  bool settingsWindow = false;
  bool review = false;
  bool devtools = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records") {
      records = true;
    } else if (arg == "--settings") {
      settingsWindow = true;
    } else if (arg == "--review") {
      review = true;
    } else if (arg == "--devtools") {
      devtools = true;
    } else if (arg == "--chat") {
      chat = true;
    } else if (arg == "--home") {
      home = true;
    } else if (arg == "--workbench") {
      workbench = true;
    } else if (arg == "--firstrun") {
      firstRun = true;
    } else if ((arg == "--language" || arg == "--scene") && i + 1 < argc) {
      (arg == "--language" ? language : only) = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && !output) {
      output = arg;
    } else {
      return usage();
    }
  }
  if (!output) return usage();
  if (language && *language != "zh-CN" && *language != "en-US" && *language != "ja-JP") return usage();
  const auto& scenes = kw::galleryScenes();
  const auto& workbenchScenes = kw::workbenchGalleryScenes();
  if (only) {
    bool known = false;
    if (devtools) {
      for (const auto& scene : kw::devToolsGalleryScenes()) known = known || scene.name == *only;
    } else if (review) {
      for (const auto& scene : kw::reviewGalleryScenes()) known = known || scene.name == *only;
    } else if (settingsWindow) {
      for (const auto& scene : kw::settingsGalleryScenes()) known = known || scene.name == *only;
      for (const auto& scene : kw::sheetGalleryScenes()) known = known || scene.name == *only;
      for (const auto& scene : kw::integrationGalleryScenes()) known = known || scene.name == *only;
    } else if (records) {
      for (const auto& scene : kw::recordGalleryScenes()) known = known || scene.name == *only;
    } else if (home) {
      for (const auto& scene : kw::homeGalleryScenes()) known = known || scene.name == *only;
    } else if (chat) {
      for (const auto& scene : kw::chatGalleryScenes()) known = known || scene.name == *only;
      for (const auto& scene : kw::composerGalleryScenes()) known = known || scene.name == *only;
    } else if (workbench) {
      for (const auto& scene : workbenchScenes) known = known || scene.name == *only;
    } else if (firstRun) {
      for (const auto& scene : kw::firstRunGalleryScenes()) known = known || scene.name == *only;
      for (const auto& scene : kw::connectCardGalleryScenes()) known = known || scene.name == *only;
      for (const auto& scene : kw::guideGalleryScenes()) known = known || scene.name == *only;
    } else {
      for (const auto& scene : scenes) known = known || scene.name == *only;
    }
    if (!known) {
      std::fprintf(stderr, "kelwick-ui-gallery: no scene \"%s\"\n", only->c_str());
      return 2;
    }
  }
  std::error_code error;
  std::filesystem::create_directories(*output, error);
  if (error) {
    std::fprintf(stderr, "kelwick-ui-gallery: cannot create %s\n", output->c_str());
    return 1;
  }

  // Offscreen, on the software renderer, at twice the resolution: the
  // pictures do not depend on a display or a GPU.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QT_SCALE_FACTOR", "2", 1);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QApplication application(argc, argv);

  bool ok = true;
  if (devtools) {
    for (const auto& scene : kw::devToolsGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = kw::renderDevToolsScene(scene, l, *output, pictureHooks()) && ok;
    }
    return ok ? 0 : 1;
  }
  if (review) {
    for (const auto& scene : kw::reviewGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderReview(scene, l, *output) && ok;
    }
    return ok ? 0 : 1;
  }
  if (settingsWindow) {
    for (const auto& scene : kw::settingsGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderSettings(scene, l, *output) && ok;
    }
    for (const auto& scene : kw::sheetGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = kw::renderSheetScene(scene, l, *output, pictureHooks()) && ok;
    }
    for (const auto& scene : kw::integrationGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderSettings(scene, l, *output) && ok;
    }
    return ok ? 0 : 1;
  }
  if (records) {
    for (const auto& scene : kw::recordGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderRecords(scene, l, *output) && ok;
    }
    return ok ? 0 : 1;
  }
  if (home) {
    for (const auto& scene : kw::homeGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderHome(scene, l, *output) && ok;
    }
    return ok ? 0 : 1;
  }
  if (chat) {
    for (const auto& scene : kw::chatGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderChat(scene, l, *output) && ok;
    }
    for (const auto& scene : kw::composerGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      const kw::ChatGalleryScene page{scene.name, scene.width, scene.height,
                                      [](kw::testing::FakeChatPageStore& store, const std::string&) {
                                        store.reading.isConnected = true;
                                        store.reading.brannockVisible = true;
                                      },
                                      {}};
      for (const auto& l : languages) {
        ok = renderChat(page, l, *output, [&](kw::testing::FakeChatStores& stores) { scene.prepare(stores, l); }) && ok;
      }
    }
    return ok ? 0 : 1;
  }
  if (firstRun) {
    for (const auto& scene : kw::firstRunGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderFirstRun(scene, l, *output) && ok;
    }
    for (const auto& scene : kw::connectCardGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderConnectCard(scene, l, *output) && ok;
    }
    for (const auto& scene : kw::guideGalleryScenes()) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = kw::renderGuideScene(scene, l, *output, pictureHooks()) && ok;
    }
    return ok ? 0 : 1;
  }
  if (workbench) {
    for (const auto& scene : workbenchScenes) {
      if (only && scene.name != *only) continue;
      const std::vector<std::string> languages =
          language ? std::vector<std::string>{*language} : std::vector<std::string>{"zh-CN", "en-US", "ja-JP"};
      for (const auto& l : languages) ok = renderWorkbench(scene, l, *output) && ok;
    }
    return ok ? 0 : 1;
  }
  for (const auto& scene : scenes) {
    if (only && scene.name != *only) continue;
    std::vector<std::string> languages;
    if (language) {
      languages = {*language};
    } else {
      languages = {"zh-CN"};
      if (scene.hasText) languages.insert(languages.end(), {"en-US", "ja-JP"});
    }
    for (const auto& l : languages) ok = render(scene, l, *output) && ok;
  }
  return ok ? 0 : 1;
}
