// The character's window on a real X server (Xvfb with openbox, no
// compositing manager), as kelwick-petview shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "character/render/RigImage.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/XServer.h"

namespace {

using kw::JSONValue;
using kw::XDisplay;
using kwtest::ProgramRun;
using kwtest::XServer;

bool named(const JSONValue& line, const char* event) { return line.text("event", "") == event; }

std::uint32_t windowOf(const JSONValue& line) { return static_cast<std::uint32_t>(line.number("window", 0)); }

TEST(PetWindowX11, FramelessAboveWithAlphaShowingTheLastFrame) {
  XServer server;
  kw::testing::TemporaryFolder folder;
  const std::string shot = (folder / "shot.png").string();
  ProgramRun petview({KW_PETVIEW_PATH, "--fixed-step", "0.0166667", "--frames", "30", "--snapshot", shot},
                     server.environment());
  const auto stopped = petview.lineWhere([](const JSONValue& l) { return named(l, "petview.stopped"); }, 60000);
  ASSERT_TRUE(stopped) << "no stop from kelwick-petview";
  const std::uint32_t window = windowOf(*stopped);
  XDisplay& x = server.x();
  ASSERT_TRUE(x.waitUntilViewable(window, 10000));

  // A 32-bit visual, above other windows, no decorations.
  EXPECT_EQ(x.depth(window), 32);
  const auto state = x.atomProperty(window, "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
  const auto motif = x.cardinalProperty(window, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  EXPECT_TRUE(motif[0] & 2);  // the decorations field is set ...
  EXPECT_EQ(motif[2], 0u);    // ... to none
  EXPECT_EQ(x.cardinalProperty(window, "_NET_FRAME_EXTENTS"), (std::vector<std::uint32_t>{0, 0, 0, 0}));

  // The window holds the frame the program saved: every opaque pixel of
  // the snapshot, and transparent corners.
  const XDisplay::Image grabbed = x.grab(window);
  const kw::render::RigImage snapshot = kw::render::decodePng(kw::testing::readFile(shot));
  ASSERT_EQ(grabbed.width, snapshot.width);
  ASSERT_EQ(grabbed.height, snapshot.height);
  long opaque = 0, different = 0;
  for (int y = 0; y < snapshot.height; ++y) {
    for (int x0 = 0; x0 < snapshot.width; ++x0) {
      const std::uint8_t* s = snapshot.rgba.data() + (static_cast<std::size_t>(y) * snapshot.width + x0) * 4;
      if (s[3] != 255) continue;
      opaque += 1;
      if (!std::equal(s, s + 4, grabbed.at(x0, y))) different += 1;
    }
  }
  EXPECT_GT(opaque, 10000);
  EXPECT_EQ(different, 0);
  for (const auto& [cx, cy] :
       {std::pair{0, 0}, {grabbed.width - 1, 0}, {0, grabbed.height - 1}, {grabbed.width - 1, grabbed.height - 1}}) {
    EXPECT_EQ(grabbed.at(cx, cy)[3], 0) << cx << "," << cy;
  }
}

TEST(PetWindowX11, DraggingTheWindowCarriesTheCharacter) {
  XServer server;
  ProgramRun petview({KW_PETVIEW_PATH, "--fps", "60", "--diagnostics"}, server.environment());
  std::vector<JSONValue> seen;
  const auto shown = petview.lineWhere([](const JSONValue& l) { return named(l, "petview.window"); }, 60000, &seen);
  ASSERT_TRUE(shown);
  const std::uint32_t window = windowOf(*shown);
  XDisplay& x = server.x();
  ASSERT_TRUE(x.waitUntilViewable(window, 10000));
  // Frames have reached the window once the diagnostics count some.
  ASSERT_TRUE(petview.lineWhere(
      [](const JSONValue& l) {
        return named(l, "petview.diagnostics") && l.find("diagnostics")->number("frames", 0) > 0;
      },
      30000, &seen));

  // Take hold of the character where it is opaque, nearest the middle.
  const XDisplay::Image image = x.grab(window);
  int holdX = -1, holdY = -1;
  double best = 1e9;
  for (int y = 0; y < image.height; y += 2) {
    for (int x0 = 0; x0 < image.width; x0 += 2) {
      if (image.at(x0, y)[3] != 255) continue;
      const double d = std::hypot(x0 - image.width / 2.0, y - image.height / 2.0);
      if (d < best) {
        best = d;
        holdX = x0;
        holdY = y;
      }
    }
  }
  ASSERT_GE(holdX, 0);
  const XDisplay::Geometry before = x.geometry(window);

  // A one-second drag, 150 points to the right and 50 down.
  std::vector<std::string> drag{
      "xdotool", "mousemove", std::to_string(before.x + holdX), std::to_string(before.y + holdY), "mousedown", "1"};
  for (int i = 1; i <= 10; ++i) {
    drag.insert(drag.end(), {"sleep", "0.1", "mousemove", std::to_string(before.x + holdX + 15 * i),
                             std::to_string(before.y + holdY + 5 * i)});
  }
  drag.insert(drag.end(), {"mouseup", "1"});
  ProgramRun xdotool(drag, server.environment());
  ASSERT_EQ(xdotool.wait(20000), 0);

  bool started = false;
  const auto ended = petview.lineWhere(
      [&](const JSONValue& l) {
        if (!named(l, "pet.carry")) return false;
        started = started || l.text("status", "") == "start";
        return started && l.text("status", "") == "end";
      },
      20000, &seen);
  EXPECT_TRUE(started);
  EXPECT_TRUE(ended);
  // The program's last move may still be on its way through the window
  // manager when the carry's end is read.
  XDisplay::Geometry after = x.geometry(window);
  x.waitOnDesktop(
      [&] {
        after = x.geometry(window);
        return std::abs(after.x - before.x - 150) <= 2 && std::abs(after.y - before.y - 50) <= 2;
      },
      5000);
  EXPECT_NEAR(after.x - before.x, 150, 2);
  EXPECT_NEAR(after.y - before.y, 50, 2);
}

}  // namespace
