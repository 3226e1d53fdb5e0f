#include "ui/dragassist/NativePermissionDragPanelView.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/fake/FakePermissions.h"
#include "platform/fake/FakeWindowSource.h"
#include "support/async/ManualExecutor.h"
#include "support/localization/Localization.h"
#include "ui/pet/NativePetView.h"

namespace kw {

namespace {

class DragPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kw_ui_dragassist_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
  }

  DragPanelTest() {
    kw::NativeLocalization::setLanguage("en-US");
    windows.frontmost = 300;
    windows.windowList = {{300, 0, std::nullopt, {100, 100, 680, 600}}};
  }
  ~DragPanelTest() override { kw::NativeLocalization::setLanguage("zh-CN"); }

  kw::ManualExecutor mainExecutor;
  kw::platform::FakePermissions permissions;
  kw::platform::FakeWindowSource windows;
  NativePermissionDragPanelView* view = nullptr;
  NativePermissionDragAssistant assistant{
      {permissions, windows, "org.gnome.Settings.desktop",
       [](const std::string&) { return std::optional<std::int32_t>(300); }, 100,
       [] {
         const double h = NativePetView::primaryScreenHeight();
         return std::vector<NativePermissionDragAssistant::Screen>{{{0, 0, 1280, h}, {0, 0, 1280, h}}};
       },
       [this](NativePermissionDragAssistant& owner) {
         auto made = std::make_unique<NativePermissionDragPanelView>(owner);
         view = made.get();
         return made;
       },
       mainExecutor}};
};

TEST_F(DragPanelTest, ShowsTheCatalogTextsAndFollowsTheAssistant) {
  assistant.show("screen", nullptr);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->labelText(), "Drag me into the list above");
  EXPECT_EQ(view->closeButton()->accessibleDescription(), "Close");
  EXPECT_FALSE(view->nameText().isEmpty());
  EXPECT_FALSE(view->isVisible()) << "the first tick shows it";

  mainExecutor.advance(std::chrono::milliseconds(250));
  EXPECT_TRUE(view->isVisible());
  // Global y up: the frame reads back as the assistant placed it.
  const double flippedBottom = NativePetView::primaryScreenHeight() - 700;
  EXPECT_EQ(view->frame(), (NativeRect{215, flippedBottom + 28 - 92, 450, 92}));
  EXPECT_EQ(view->geometry(), QRect(215, 700 - 28, 450, 92)) << "the top edge 28 points above the window's bottom";
}

TEST_F(DragPanelTest, CloseButtonAndDropsEndTheShowACancelledDragDoesNot) {
  assistant.show("screen", nullptr);
  mainExecutor.advance(std::chrono::milliseconds(250));
  view->closeButton()->click();
  EXPECT_FALSE(assistant.kind());
  EXPECT_FALSE(view->isVisible());

  assistant.show("accessibility", nullptr);
  view->dragEnded(Qt::IgnoreAction);
  EXPECT_EQ(assistant.kind(), "accessibility") << "a cancelled drag keeps the panel";
  view->dragEnded(Qt::LinkAction);
  EXPECT_FALSE(assistant.kind());
}

}  // namespace

}  // namespace kw
