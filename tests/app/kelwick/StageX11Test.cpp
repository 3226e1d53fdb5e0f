// The character stage of the program on a display of its own (Xvfb with
// openbox): a chat reply puts the speech bubble above the character, and
// the bubble takes the pointer only over the bubble it paints (its X input
// shape is empty elsewhere); another program's full-screen window pauses
// the character; the character looks toward the frontmost other window.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppStage.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "platform/linux/X11WindowSource.h"
#include "store/NativeStore.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "support/log/NativeRuntimeLog.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"
#include "ui/pet/PetWindow.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {
namespace {

// The number of rectangles of a window's input shape: 0 lets every press
// through to what lies below.
int inputRectangles(const std::string& display, std::uint32_t window) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
      connection, xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_INPUT), nullptr);
  const int count = reply != nullptr ? xcb_shape_get_rectangles_rectangles_length(reply) : -1;
  std::free(reply);
  xcb_disconnect(connection);
  return count;
}

constexpr int waitMs = 20000;

// A window of another program: the desktop probe in a child process.
std::unique_ptr<kwtest::ProgramRun> otherWindow(const kwtest::XServer& server, const std::vector<std::string>& geometry) {
  std::vector<std::string> command{KW_DESKTOP_PROBE_PATH, "window"};
  command.insert(command.end(), geometry.begin(), geometry.end());
  auto run = std::make_unique<kwtest::ProgramRun>(command, server.environment());
  if (run->line(waitMs) != "ready") ADD_FAILURE() << "the probe window did not come";
  return run;
}

// Whether the character log holds the input `kind` with `status` for
// `reason`.
bool petLogged(NativeStore& store, const std::string& kind, const std::string& status, const std::string& reason) {
  NativeRuntimeLog::flush();
  std::ifstream log(store.petDiagnostics->fileURL());
  for (std::string line; std::getline(log, line);) {
    const std::optional<JSONValue> record = tryParseJSON(line);
    if (!record) continue;
    const auto text = [&](const char* key) {
      const JSONValue* value = record->find(key);
      return value && value->isString() ? *value->string() : std::string();
    };
    if (text("event") == "pet.input" && text("kind") == kind && text("status") == status && text("reason") == reason) {
      return true;
    }
  }
  return false;
}

// The program's delegate on a display of the test's own, launched, with
// the workbench put away and the character shown; its renderer's frames
// run the stage's pointer tests.
class StageX11 : public ::testing::Test {
 protected:
  void launch() {
    // The workbench's views read the desktop's settings (Reduce Motion);
    // from memory, because a session bus started on this display would end
    // the process when the display goes.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    NativeLocalization::setLanguage("en-US");
    const auto presentation = folder.path() / "resources";
    testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
    executor = std::make_unique<QtMainExecutor>();
    NativeAppDelegate::Options options;
    options.arguments = {"kelwick"};
    options.showAlert = [](const std::string& message, const std::string& informative) {
      ADD_FAILURE() << message << " | " << informative;
    };
    delegate = std::make_unique<NativeAppDelegate>(
        testing::delegateInputs(folder.path() / "profile", presentation, &renderer), std::move(options), *executor);
    QTimer::singleShot(0, [&] { delegate->applicationDidFinishLaunching(); });
    testing::pumpEvents([&] { return delegate->startupTask() && delegate->startupTask()->isDone(); }, 30000);
    ASSERT_TRUE(renderer && delegate->stage());

    // The character stands in the lower half of its panel.
    renderer->frame = {100, 60, 150, 250};
    QObject::connect(&frames, &QTimer::timeout, [&] {
      if (renderer->onFrame()) renderer->onFrame()();
    });
    frames.start(30);
    delegate->workspace()->hide();
    delegate->setPetVisible(true, false);
    ASSERT_TRUE(server.x().waitUntilViewable(static_cast<std::uint32_t>(delegate->pet()->winId()), 10000));
  }

  void TearDown() override {
    frames.stop();
    if (!delegate) return;
    delegate->requestTermination();
    testing::pumpEvents([&] { return delegate->quitController().finished(); }, 20000);
  }

  kwtest::XServer server;
  int argc = 1;
  char name[32] = "kw_kelwick_stage_ui_tests";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  testing::TemporaryFolder folder;
  std::shared_ptr<MinimalRenderer> renderer;
  std::unique_ptr<QtMainExecutor> executor;
  std::unique_ptr<NativeAppDelegate> delegate;
  QTimer frames;
};

TEST_F(StageX11, AChatReplyShowsTheBubbleAboveTheCharacterTakingThePointerOnlyOnItsBody) {
  ASSERT_NO_FATAL_FAILURE(launch());
  PetWindow& pet = *delegate->pet();

  const std::string reply = "Here is the answer you wanted, told slowly enough to be read on screen.";
  delegate->store()->onChatEvent(kw::parseJSON(R"({"type":"done","id":"op_1","text":")" + reply + R"("})"));
  QWidget& bubble = delegate->stage()->panels().bubble;
  NativeBubbleModel& model = delegate->stage()->bubbleModel();
  testing::pumpEvents([&] { return bubble.isVisible() && model.mainText() == reply; }, 20000);
  ASSERT_TRUE(server.x().waitUntilViewable(static_cast<std::uint32_t>(bubble.winId()), 10000));

  // Above the character's head, centred on it.
  const QRect panel = pet.geometry();
  const QRect placed = bubble.geometry();
  const int headTop = panel.y() + panel.height() - static_cast<int>(60 + 250);
  EXPECT_EQ(placed.y() + placed.height(), headTop - 12);
  EXPECT_NEAR(placed.x() + placed.width() / 2.0, panel.x() + 175, 1);

  // The bubble's body is painted on the screen.
  const NativeRect body = model.bubbleFrame;
  ASSERT_GT(body.width, 0);
  const int centreX = placed.x() + static_cast<int>(body.midX());
  const int centreY = placed.y() + static_cast<int>(body.midY());
  const auto shot = server.x().grab(server.x().root());
  const std::uint8_t* pixel = shot.at(centreX, centreY);
  EXPECT_GT(pixel[0] + pixel[1] + pixel[2], 3 * 150) << "a light body where the root is black";

  // The pointer beside the body: both panels let presses through. On the
  // body: the bubble takes them, and a click opens the chat with the reply.
  // The stage looks at the pointer on the frames after it moved.
  const auto moveTo = [&](int x, int y) {
    const std::string move = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
    ASSERT_EQ(std::system(move.c_str()), 0);
    testing::pumpEvents({}, 400);
  };
  const auto bubbleWindow = static_cast<std::uint32_t>(bubble.winId());
  ASSERT_FALSE(body.x <= 2 && body.y <= 2) << "the corner lies outside the body";
  moveTo(placed.x() + 2, placed.y() + 2);
  EXPECT_EQ(inputRectangles(server.display(), bubbleWindow), 0);
  EXPECT_EQ(inputRectangles(server.display(), static_cast<std::uint32_t>(pet.winId())), 0);
  EXPECT_FALSE(model.hovered());

  moveTo(centreX, centreY);
  testing::pumpEvents([&] { return inputRectangles(server.display(), bubbleWindow) != 0; }, 5000);
  EXPECT_EQ(inputRectangles(server.display(), bubbleWindow), 1);
  EXPECT_TRUE(model.hovered());
  ASSERT_EQ(std::system("xdotool click 1"), 0);
  testing::pumpEvents([&] { return delegate->store()->navigation.chatReveal().get().has_value(); }, 5000);
  ASSERT_TRUE(delegate->store()->navigation.chatReveal().get());
  EXPECT_EQ(delegate->store()->navigation.chatReveal().get()->text, reply);
  EXPECT_TRUE(delegate->workspace()->isVisible());

  // Back beside the body, presses pass again.
  moveTo(placed.x() + 2, placed.y() + 2);
  EXPECT_EQ(inputRectangles(server.display(), bubbleWindow), 0);
}

TEST_F(StageX11, AnotherProgramsFullScreenWindowPausesTheCharacterButItsOwnDoesNot) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(renderer->rendering);

  // A full-screen window of this program covers the character first.
  kwtest::TestWindow own(server.display(), {.fullscreen = true});
  const auto fullScreen = [&](std::uint32_t window) {
    const std::vector<std::string> states = server.x().atomProperty(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") != states.end();
  };
  testing::pumpEvents([&] { return fullScreen(own.id()); }, waitMs);
  ASSERT_TRUE(fullScreen(own.id()));

  // Another program's full-screen window over the character's screen
  // pauses it.
  auto other = otherWindow(server, {"--fullscreen", "0", "0", "640", "480"});
  testing::pumpEvents([&] { return !renderer->rendering; }, waitMs);
  ASSERT_FALSE(renderer->rendering);
  EXPECT_TRUE(petLogged(*delegate->store(), "visible", "off", "occlusion"));

  // It goes away: the character renders again, though this program's own
  // full-screen window still lies over it.
  other.reset();
  testing::pumpEvents([&] { return renderer->rendering; }, waitMs);
  EXPECT_TRUE(renderer->rendering);
  EXPECT_TRUE(delegate->pet()->isVisible());
}

TEST_F(StageX11, TheCharacterLooksTowardTheFrontmostWindowOfAnotherProgram) {
  ASSERT_NO_FATAL_FAILURE(launch());
  platform::X11WindowSource source(server.display());
  const auto boundsOf = [&](pid_t pid) {
    std::optional<platform::ScreenRect> bounds;
    for (const platform::WindowEntry& window : source.windows()) {
      if (window.ownerPID == pid && !bounds) bounds = window.bounds;
    }
    return bounds;
  };
  // The centre of the window, in screen points from the bottom of the
  // 800-pixel screen.
  const auto sampled = [&] {
    renderer->sampledWorkPoint.reset();
    delegate->stage()->pet().sampleSurroundings();
    return renderer->sampledWorkPoint.value_or(std::nullopt);
  };

  for (const std::vector<std::string>& geometry :
       {std::vector<std::string>{"200", "100", "400", "300"}, std::vector<std::string>{"700", "350", "300", "200"}}) {
    SCOPED_TRACE(geometry[0]);
    auto other = otherWindow(server, geometry);
    const pid_t pid = other->pid();
    ASSERT_TRUE(server.x().waitOnDesktop([&] { return source.frontmostPID() == pid && boundsOf(pid); }, waitMs));
    const platform::ScreenRect bounds = *boundsOf(pid);
    const std::optional<NativePoint> point = sampled();
    ASSERT_TRUE(point);
    EXPECT_EQ(*point, (NativePoint{bounds.x + bounds.width / 2, 800 - (bounds.y + bounds.height / 2)}));
  }

  // A window of this program in front: no work point.
  kwtest::TestWindow own(server.display(), {});
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return source.frontmostPID() == ::getpid(); }, waitMs));
  EXPECT_EQ(sampled(), std::nullopt);
}

}  // namespace
}  // namespace kw
