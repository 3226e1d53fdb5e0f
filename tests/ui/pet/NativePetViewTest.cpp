// The character's widget under Qt's offscreen platform: the engine's
// bottom-left coordinates against Qt's, and the frames it paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "ui/pet/NativePetView.h"
#include "ui/pet/PetWindow.h"

namespace kw {

namespace {

class NativePetViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kw_ui_pet_tests";
    static char* argv[] = {name, nullptr};
    // Made once and never destroyed: Qt's own statics may be gone by the
    // time static objects are torn down at exit.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }

  kw::ManualExecutor executor;

  std::unique_ptr<NativePetView> makeView(QWidget* parent = nullptr) {
    NativePetView::Options options;
    options.executor = &executor;
    options.externalFrameTimer = true;
    return std::make_unique<NativePetView>(NativeRect{0, 0, 200, 300}, KW_PRESENTATION_DIR, 1, options, parent);
  }
};

TEST_F(NativePetViewTest, ConvertsBetweenBottomLeftAndQtCoordinates) {
  PetWindow window;
  auto* view = makeView().release();
  window.setContent(view);
  window.resize(200, 300);
  window.move(100, 50);
  window.show();
  const double flip = NativePetView::primaryScreenHeight();
  ASSERT_GT(flip, 0);
  EXPECT_EQ(view->bounds(), (NativeRect{0, 0, 200, 300}));
  ASSERT_TRUE(view->hasWindow());
  // The view's bottom-left corner is the window's bottom-left on the
  // screen, counted up from the bottom of the primary screen.
  const auto corner = view->screenPoint({0, 0});
  ASSERT_TRUE(corner);
  EXPECT_DOUBLE_EQ(corner->x, window.geometry().x());
  EXPECT_DOUBLE_EQ(corner->y, flip - (window.geometry().y() + 300));
  const auto back = view->viewPoint(*corner);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->x, 0, 1e-9);
  EXPECT_NEAR(back->y, 0, 1e-9);
  EXPECT_EQ(view->windowOrigin(), corner);
  const auto screen = view->visibleScreenFrame();
  ASSERT_TRUE(screen);
  EXPECT_GT(screen->width, 0);
  // A point high in the view is higher on the screen.
  EXPECT_GT(view->screenPoint({0, 250})->y, corner->y);
}

TEST_F(NativePetViewTest, PaintsThePresentedFrameAndFollowsWindowMoves) {
  PetWindow window;
  auto* view = makeView().release();
  window.setContent(view);
  window.resize(200, 300);
  window.show();
  kw::PetRenderer& renderer = view->renderer();
  ASSERT_FALSE(renderer.rendererError()) << renderer.rendererStatus();
  int presented = 0;
  view->setOnPresent([&] { presented += 1; });
  renderer.renderFrame(1.0f / 60, false);
  ASSERT_EQ(presented, 1);
  const QImage& frame = view->frameImage();
  EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(frame.width(), 200);
  EXPECT_EQ(frame.height(), 300);
  // The corners are clear, the middle is the character.
  EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(frame.pixel(100, 150)), 255);
  // The renderer's own alpha test agrees, in bottom-left coordinates.
  EXPECT_EQ(renderer.pixelAlpha({100, 150}), 255);
  EXPECT_EQ(renderer.pixelAlpha({1, 299}), 0);

  // Moving the window far right turns the character to face left.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  window.move(area.right() - 200, 0);
  QApplication::processEvents();
  EXPECT_EQ(renderer.diagnostics().at("facing"), kw::JSONValue("left"));
}

TEST_F(NativePetViewTest, HandsTheFramesPointerReadingOverOnce) {
  PetWindow window;
  auto* view = makeView().release();
  window.setContent(view);
  window.resize(200, 300);
  window.show();
  EXPECT_FALSE(view->takeFramePointer()) << "no frame has read the pointer yet";
  QCursor::setPos(40, 60);
  view->renderer().renderFrame(1.0f / 60, false);
  // What the frame read, for the rest of that frame; the next frame's hit
  // test must not see it.
  EXPECT_EQ(view->takeFramePointer(), QCursor::pos());
  EXPECT_FALSE(view->takeFramePointer());
}

}  // namespace

namespace {

// Counts the view's paints and keeps the area the last one asked for.
class PaintWatch : public QObject {
 public:
  int paints = 0;
  QRect area;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      paints += 1;
      area = static_cast<QPaintEvent*>(event)->region().boundingRect();
    }
    return false;
  }
};

TEST_F(NativePetViewTest, RepaintsOnlyThePixelsThatChanged) {
  PetWindow window;
  auto* view = makeView().release();
  window.setContent(view);
  window.resize(200, 300);
  window.show();
  QApplication::processEvents();
  PaintWatch watch;
  view->installEventFilter(&watch);

  // Rows wider than the frame, as a renderer with padded rows hands them.
  constexpr int width = 200, height = 300, stride = width * 4 + 16;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height, 0);
  const auto set = [&](int x, int y, std::uint32_t argb) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * stride + x * 4, &argb, 4);
  };
  const auto shownEqualsPixels = [&] {
    const QImage& shown = view->frameImage();
    for (int y = 0; y < height; ++y) {
      if (std::memcmp(shown.constScanLine(y), pixels.data() + static_cast<std::size_t>(y) * stride, width * 4) != 0) {
        return false;
      }
    }
    return true;
  };
  const KWRigRect whole{0, 0, width, height};
  set(100, 150, 0xff204080);
  view->present(pixels.data(), width, height, stride, whole);
  QApplication::processEvents();
  EXPECT_TRUE(shownEqualsPixels());
  EXPECT_GE(watch.paints, 1);

  // The same pixels again: nothing to paint.
  watch.paints = 0;
  view->present(pixels.data(), width, height, stride, whole);
  QApplication::processEvents();
  EXPECT_EQ(watch.paints, 0);

  // Two changed pixels on rows far apart, one of them cleared: the frame
  // shown takes both and the repaint covers no rows outside the span
  // between them.
  set(100, 150, 0);
  set(30, 40, 0x80402010);
  set(170, 260, 0xffffffff);
  view->present(pixels.data(), width, height, stride, whole);
  QApplication::processEvents();
  EXPECT_TRUE(shownEqualsPixels());
  ASSERT_GE(watch.paints, 1);
  EXPECT_EQ(watch.area.top(), 40);
  EXPECT_EQ(watch.area.bottom(), 260);
  EXPECT_TRUE(watch.area.contains(QPoint(30, 40)) && watch.area.contains(QPoint(170, 260)));

  // Only the box the renderer names is read: the repaint covers the rows
  // and the columns of the pixels that differ inside it, and a pixel
  // outside it is taken as unchanged.
  const auto shownAt = [&](int x, int y) { return view->frameImage().pixel(x, y); };
  const QRgb outside = shownAt(150, 200);
  set(25, 35, 0xff00ff00);
  set(50, 60, 0xff0000ff);
  set(150, 200, 0xffff0000);
  watch.paints = 0;
  view->present(pixels.data(), width, height, stride, KWRigRect{20, 30, 60, 70});
  QApplication::processEvents();
  ASSERT_GE(watch.paints, 1);
  EXPECT_EQ(watch.area, QRect(25, 35, 26, 26));
  EXPECT_EQ(shownAt(25, 35), 0xff00ff00u);
  EXPECT_EQ(shownAt(50, 60), 0xff0000ffu);
  EXPECT_EQ(shownAt(150, 200), outside);
  // An empty box: nothing read, nothing painted.
  set(150, 200, 0);
  watch.paints = 0;
  view->present(pixels.data(), width, height, stride, KWRigRect{});
  QApplication::processEvents();
  EXPECT_EQ(watch.paints, 0);
}

}  // namespace

}  // namespace kw
