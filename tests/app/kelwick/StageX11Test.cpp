// The character stage of the program on a display of its own (Xvfb with
// openbox): a chat reply puts the speech bubble above the character, and
// the bubble takes the pointer only over the bubble it paints (its X input
// shape is empty elsewhere).
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppStage.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "store/NativeStore.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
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

TEST(StageX11, AChatReplyShowsTheBubbleAboveTheCharacterTakingThePointerOnlyOnItsBody) {
  kwtest::XServer server;
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "kw_kelwick_stage_ui_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  NativeLocalization::setLanguage("en-US");

  testing::TemporaryFolder folder;
  const auto presentation = folder.path() / "resources";
  testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
  std::shared_ptr<MinimalRenderer> renderer;
  QtMainExecutor executor;
  NativeAppDelegate::Options options;
  options.arguments = {"kelwick"};
  options.showAlert = [](const std::string& message, const std::string& informative) {
    ADD_FAILURE() << message << " | " << informative;
  };
  NativeAppDelegate delegate(testing::delegateInputs(folder.path() / "profile", presentation, &renderer),
                             std::move(options), executor);
  QTimer::singleShot(0, [&] { delegate.applicationDidFinishLaunching(); });
  testing::pumpEvents([&] { return delegate.startupTask() && delegate.startupTask()->isDone(); }, 30000);
  ASSERT_TRUE(renderer && delegate.stage());

  // The character stands in the lower half of its panel; the renderer's
  // frames drive the pointer tests.
  renderer->frame = {100, 60, 150, 250};
  QTimer frames;
  QObject::connect(&frames, &QTimer::timeout, [&] {
    if (renderer->onFrame()) renderer->onFrame()();
  });
  frames.start(30);
  delegate.workspace()->hide();
  delegate.setPetVisible(true, false);
  PetWindow& pet = *delegate.pet();
  ASSERT_TRUE(server.x().waitUntilViewable(static_cast<std::uint32_t>(pet.winId()), 10000));

  const std::string reply = "Here is the answer you wanted, told slowly enough to be read on screen.";
  delegate.store()->onChatEvent(kw::parseJSON(R"({"type":"done","id":"op_1","text":")" + reply + R"("})"));
  QWidget& bubble = delegate.stage()->panels().bubble;
  NativeBubbleModel& model = delegate.stage()->bubbleModel();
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
  testing::pumpEvents([&] { return delegate.store()->navigation.chatReveal().get().has_value(); }, 5000);
  ASSERT_TRUE(delegate.store()->navigation.chatReveal().get());
  EXPECT_EQ(delegate.store()->navigation.chatReveal().get()->text, reply);
  EXPECT_TRUE(delegate.workspace()->isVisible());

  // Back beside the body, presses pass again.
  moveTo(placed.x() + 2, placed.y() + 2);
  EXPECT_EQ(inputRectangles(server.display(), bubbleWindow), 0);

  frames.stop();
  delegate.requestTermination();
  testing::pumpEvents([&] { return delegate.quitController().finished(); }, 20000);
}

}  // namespace
}  // namespace kw
