// The menu's quit shortcut, the quick panel and the quiet monitor on real
// windows: the delegate runs in this process on a display of the test's own
// (Xvfb with openbox and no tray host), keys come from xdotool, another
// program's windows come from a child process, and what is on screen is
// read back from the X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppMenu.h"
#include "app/kelwick/NativeAppTray.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "store/NativeStore.h"
#include "support/localization/Localization.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/QtDisplay.h"
#include "tests/ui/pet/XServer.h"
#include "ui/qt/QtMainExecutor.h"
#include "ui/surface/NativeQuickPanelController.h"

namespace kw {
namespace {

// One display and one application for the whole run (the workbench's views
// read the desktop's settings, from memory).
kwtest::QtDisplay<QApplication>& display = kwtest::QtDisplay<QApplication>::install(
    "kw_kelwick_ui_tests", {}, [] { QApplication::setQuitOnLastWindowClosed(false); });

kwtest::XServer& server() { return display.server(); }

class MenuTray : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("en-US");
    testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
  }

  void TearDown() override {
    delegate.reset();
    QCoreApplication::processEvents();
  }

  // Runs the event loop until it ends (its status) or `until` holds (none),
  // at most `limitMs` of real time.
  std::optional<int> pump(const std::function<bool()>& until, int limitMs = 30000) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (until && until()) QCoreApplication::exit(-1);
    });
    poll.start(10);
    QTimer::singleShot(limitMs, [] { QCoreApplication::exit(-2); });
    const int result = QApplication::exec();
    if (result == -2) ADD_FAILURE() << "the wait ran out";
    if (result < 0) return std::nullopt;
    return result;
  }

  void launch(std::vector<std::string> arguments) {
    NativeShellInputs inputs;
    inputs.app.connection.profileRoot = profile;
    inputs.app.connection.keychainService = "vantrel.kelwick.test";
    inputs.app.helpers.presentationRoot = presentation;
    inputs.app.helpers.resources = {"tolvar_ondi_native", std::string(64, 'a'), presentation};
    inputs.renderer = [](const NativeRect& frame, const NativePresentationResources&) {
      auto renderer = std::make_shared<MinimalRenderer>();
      renderer->frame = {0, 0, frame.width, frame.height};
      return renderer;
    };
    NativeAppDelegate::Options options;
    options.arguments = std::move(arguments);
    options.arch = "x86_64";
    options.showAlert = [](const std::string& message, const std::string& informative) {
      ADD_FAILURE() << message << " | " << informative;
    };
    delegate = std::make_unique<NativeAppDelegate>(std::move(inputs), std::move(options), executor);
    QTimer::singleShot(0, [this] { delegate->applicationDidFinishLaunching(); });
    // An unbound profile ends its start-up with the workbench in front.
    pump([this] {
      return delegate->startupTask() && delegate->startupTask()->isDone() && delegate->workspace()->isVisible();
    });
  }

  // Hands Qt's requests to the X server, then waits there until `window`
  // is on screen.
  bool waitViewable(QWidget* window) {
    QCoreApplication::processEvents();
    return server().x().waitUntilViewable(static_cast<std::uint32_t>(window->winId()), 10000);
  }

  testing::TemporaryFolder folder;
  std::filesystem::path presentation = folder.path() / "resources";
  std::filesystem::path profile = folder.path() / "profile";
  QtMainExecutor executor;
  std::unique_ptr<NativeAppDelegate> delegate;
};

TEST_F(MenuTray, TheTrayClickTogglesTheQuickPanelWithoutATrayHost) {
  launch({"kelwick"});
  ASSERT_TRUE(delegate->menu());
  EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "this display has no tray host";

  QWidget* popup = delegate->menu()->quickPanel().popup();
  ASSERT_NE(popup, nullptr);
  delegate->toggleQuickPanel();
  ASSERT_TRUE(waitViewable(popup));
  // With no icon geometry the panel opens at the pointer, on the screen.
  const auto geometry = server().x().geometry(static_cast<std::uint32_t>(popup->winId()));
  EXPECT_GT(geometry.width, 0);
  // Offline, the switches cannot be flipped.
  EXPECT_FALSE(delegate->menu()->quickPanel().switchFor(NativeQuickPanelSetting::visible)->isEnabled());

  delegate->toggleQuickPanel();
  EXPECT_FALSE(popup->isVisible());
}

// The guide the recording line, the quick panel and the settings rows
// open: one window over the program's store, refilled per kind, gone when
// closed.
TEST_F(MenuTray, ThePermissionGuideIsOneWindowRefilledPerKindOverTheStore) {
  launch({"kelwick"});
  NativeAppMenu& menu = *delegate->menu();
  menu.showPermissionGuide("microphone", false);
  QWidget* guide = menu.permissionGuide();
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(waitViewable(guide));
  EXPECT_EQ(guide->windowTitle(), QStringLiteral("Let Brannock hear you speak"));
  const WId first = guide->winId();

  menu.showPermissionGuide("screen", true);
  ASSERT_EQ(menu.permissionGuide(), guide);
  EXPECT_EQ(guide->winId(), first);
  EXPECT_EQ(guide->windowTitle(), QStringLiteral("Let Brannock follow your workday"));
  // The check runs through the store's commands and settles on a result.
  QQuickItem* status = nullptr;
  pump([&] {
    auto* view = guide->findChild<QQuickWidget*>();
    QQuickItem* root = view ? view->rootObject() : nullptr;
    status = root ? root->findChild<QQuickItem*>(QStringLiteral("native-permission-guide-status")) : nullptr;
    const QString text = status ? status->property("text").toString() : QString();
    return !text.isEmpty() && text != QStringLiteral("Checking permissions…");
  }, 10000);
  ASSERT_NE(status, nullptr);

  // A word that names no permission shows nothing new.
  menu.showPermissionGuide("camera", false);
  EXPECT_EQ(guide->windowTitle(), QStringLiteral("Let Brannock follow your workday"));

  guide->close();
  pump([&] { return menu.permissionGuide() == nullptr; }, 5000);
  EXPECT_EQ(menu.permissionGuide(), nullptr);
}

TEST_F(MenuTray, CtrlQOnTheWorkbenchQuitsInOrder) {
  launch({"kelwick"});
  const QString window = QString::number(delegate->workspace()->winId());
  QProcess activate;
  activate.start("xdotool", {"windowactivate", window});
  pump([this] { return QApplication::activeWindow() == delegate->workspace(); }, 10000);
  activate.waitForFinished(5000);
  ASSERT_EQ(QApplication::activeWindow(), delegate->workspace());

  QProcess keys;
  keys.start("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
  // The quit sequence itself ends the event loop.
  const auto status = pump({});
  keys.waitForFinished(5000);
  EXPECT_TRUE(delegate->stopping());
  EXPECT_TRUE(delegate->quitController().finished());
  EXPECT_EQ(status, std::optional<int>(0)) << "the loop ends with the quit's status";
}

TEST_F(MenuTray, TheWorkbenchFitsTheWorkAreaTitleBarIncludedAndStaysWhereTheUserPutsIt) {
  launch({"kelwick"});
  QWidget* workbench = delegate->workspace();
  ASSERT_TRUE(waitViewable(workbench));
  const QRect area = workbench->screen()->availableGeometry();
  // The first frame is as tall as the screen allows for the content alone;
  // once the window manager has framed it, the frame itself fits.
  pump([&] { return workbench->frameGeometry() != workbench->geometry() && area.contains(workbench->frameGeometry()); },
       10000);
  EXPECT_TRUE(area.contains(workbench->frameGeometry()))
      << workbench->frameGeometry().y() << " + " << workbench->frameGeometry().height() << " in " << area.height();

  // Later the user may put it partly off the screen.
  const QPoint aside(area.right() - 100, area.top() + 40);
  workbench->move(aside);
  pump([&] { return workbench->pos() == aside; }, 5000);
  QTimer::singleShot(300, [] { QCoreApplication::exit(-1); });
  QApplication::exec();
  EXPECT_EQ(workbench->pos(), aside);
}

class QuietMonitorOnDisplay : public MenuTray {
 protected:
  bool quietForFullScreen() const {
    return delegate->store()->quietState().get().automaticReasons.contains("fullscreen");
  }
};

TEST_F(QuietMonitorOnDisplay, AnotherProgramsFullScreenWindowQuietsTheStoreUntilTheQuitStopsSampling) {
  launch({"kelwick"});
  ASSERT_NE(delegate->quietMonitor(), nullptr) << "sampling from the launch on";
  EXPECT_FALSE(quietForFullScreen()) << "the program's own windows never count";

  kwtest::ProgramRun other({KW_DESKTOP_PROBE_PATH, "window", "--fullscreen", "0", "0", "640", "480"},
                           server().environment());
  ASSERT_EQ(other.line(20000), "ready");
  // The next sample, at most one interval after the window is up.
  pump([this] { return quietForFullScreen(); }, 20000);
  EXPECT_TRUE(quietForFullScreen());

  delegate->requestTermination();
  EXPECT_EQ(pump({}), std::optional<int>(0));
  EXPECT_EQ(delegate->quietMonitor(), nullptr) << "the quit's teardown stops and drops the monitor";
}

}  // namespace
}  // namespace kw
