#include <gtest/gtest.h>

#include "app/stage/NativePetStage.h"
#include "support/files/CheckedFile.h"
#include "tests/app/stage/StageTesting.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {

namespace {

using namespace stagetesting;
using Strings = std::vector<std::string>;

class HitTest : public ::testing::Test, public StageFixture {
 protected:
  // Puts the pointer at a point of the panel and lets a hit test run.
  void poll(NativePoint inPanel) {
    surface.mouse = {surface.frame.x + inPanel.x, surface.frame.y + inPanel.y};
    advance(0.13);
    stage.pollHitTest();
  }
};

TEST_F(HitTest, AlphaAndMarginsDecideWhetherThePanelTakesClicks) {
  struct Case {
    const char* name;
    std::uint8_t alpha;
    NativePoint point;
    bool takes;
  };
  // The controls span x 150..250, y 40..84 of the panel.
  const std::vector<Case> cases = {
      {"alpha 10", 10, {200, 300}, true},
      {"alpha 9", 9, {200, 300}, false},
      {"5 left of the controls", 0, {145, 60}, true},
      {"7 left of the controls", 0, {143, 60}, false},
      {"5 below the controls", 0, {200, 35}, true},
      {"6 left of the badge", 0, {294, 310}, true},
      {"7 left of the badge", 0, {293, 310}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface.badge = NativeRect{300, 300, 30, 30};
    renderer.alpha = c.alpha;
    poll({1, 1});  // moves the pointer away first so the next test acts
    poll(c.point);
    EXPECT_EQ(surface.ignoresMouse, !c.takes);
  }

  // Hidden controls take nothing; recording or a drag takes clicks anywhere.
  renderer.alpha = 0;
  surface.controlsAreHidden = true;
  poll({145, 60});
  EXPECT_EQ(surface.ignoresMouse, true);
  store.microphone = true;
  poll({5, 5});
  EXPECT_EQ(surface.ignoresMouse, false);
  store.microphone = false;
  surface.isDragging = true;
  poll({6, 6});
  EXPECT_EQ(surface.ignoresMouse, false);
  EXPECT_EQ(renderer.only("interacting").back(), "interacting on");
}

TEST_F(HitTest, ThrottledNotedOncePerEntryAndQuietOutsideWhenNothingChanged) {
  renderer.alpha = 200;
  poll({200, 300});
  const std::size_t queries = renderer.alphaQueries.size();
  advance(0.1);  // two frames 0.1 s apart: the second does no work
  stage.pollHitTest();
  EXPECT_EQ(renderer.alphaQueries.size(), queries);

  poll({200, 301});
  poll({200, 302});
  EXPECT_EQ(store.interactions, 1);  // staying on the character notes nothing more
  renderer.alpha = 0;
  poll({200, 303});
  renderer.alpha = 200;
  poll({200, 304});
  EXPECT_EQ(store.interactions, 2);

  // Outside the panel, a pointer that does not move changes nothing.
  poll({-50, -50});
  surface.calls.clear();
  poll({-50, -50});
  EXPECT_EQ(surface.calls, (Strings{"poll bubble", "hover outside"}));
  EXPECT_EQ(renderer.alphaQueries.back().x, 200);  // no alpha asked outside

  // A hidden panel or a quitting stage runs nothing at all.
  surface.visible = false;
  surface.calls.clear();
  poll({200, 300});
  EXPECT_TRUE(surface.calls.empty());
}

class FrameFile : public ::testing::Test, public StageFixture {
 protected:
  FrameFile() { store.root = folder.path(); }
  std::filesystem::path file() const { return folder / NativePetStage::frameFileName; }
  kw::testing::TemporaryFolder folder;
};

TEST_F(FrameFile, RestoresAValidOriginAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    NativeRect frame;
  };
  const NativeRect unchanged{100, 100, 400, 400};
  const std::vector<Case> cases = {
      {"valid; the size is not read",
       R"({"version":1,"frame":{"x":700,"y":200,"width":9,"height":9}})",
       {700, 200, 400, 400}},
      {"version 2", R"({"version":2,"frame":{"x":10,"y":10}})", unchanged},
      {"x a string", R"({"version":1,"frame":{"x":"10","y":10}})", unchanged},
      {"no y", R"({"version":1,"frame":{"x":10}})", unchanged},
      {"not JSON", "{version", unchanged},
      {"huge number", R"({"version":1,"frame":{"x":1e999,"y":10}})", unchanged},
      // On a display that went away: moved onto the screen, content first.
      {"off screen", R"({"version":1,"frame":{"x":5000,"y":-900}})", {1620, -40, 400, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    surface.frame = unchanged;
    kw::testing::writeFile(file(), c.bytes);
    stage.restorePetFrame();
    EXPECT_EQ(surface.frame, c.frame);
  }
  // No file, or no profile root: only kept on screen.
  std::filesystem::remove(file());
  surface.frame = {-300, 100, 400, 400};
  stage.restorePetFrame();
  EXPECT_EQ(surface.frame, (NativeRect{-100, 100, 400, 400}));
  EXPECT_EQ(renderer.only("placement").back(), "placement left");
}

TEST_F(FrameFile, ADragWritesTheConstrainedFrameOnlyWhileConnected) {
  store.connected = false;
  surface.frame = {1800, 100, 400, 400};
  stage.dragEnded();
  EXPECT_EQ(surface.frame.x, 1620);  // constrained all the same
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(surface.calls.front(), "position bubble");

  store.connected = true;
  stage.dragEnded();
  std::error_code error;
  const auto bytes = kw::readCheckedFile(file(), 4096, error);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(kw::parseJSON(*bytes),
            kw::parseJSON(R"({"version":1,"frame":{"x":1620,"y":100,"width":400,"height":400}})"));
  EXPECT_EQ(NativePetStage::readFrameOrigin(file()), (NativePoint{1620, 100}));
  EXPECT_EQ(renderer.only("placement").back(), "placement right");

  // Without a root nothing is written.
  store.root.reset();
  std::filesystem::remove(file());
  stage.dragEnded();
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(FrameFile, PlacementWaitsForTheEndOfADrag) {
  surface.frame = {-100, 100, 400, 400};  // content at the left edge
  surface.isDragging = true;
  stage.updatePetPlacement(false);
  EXPECT_TRUE(renderer.only("placement").empty());
  stage.updatePetPlacement(true);
  EXPECT_EQ(renderer.only("placement"), Strings{"placement left"});
  EXPECT_EQ(store.only("input placement"), Strings{"input placement left presence"});
}

}  // namespace

}  // namespace kw
