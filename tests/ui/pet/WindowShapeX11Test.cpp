// The character's window on a desktop without a compositing manager (Xvfb
// with openbox), with one (xcompmgr), and with one started and ended while
// it shows: the desktop's own colour, never black, around the character.
// With KW_SCREENSHOT_DIR set, each test leaves its picture of the desktop
// around the window there.
#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "character/render/RigImage.h"
#include "platform/linux/X11CompositorWatch.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/XServer.h"

namespace {

using kw::JSONValue;
using kw::XDisplay;
using kwtest::ProgramRun;
using kwtest::XServer;

// A second look at a display, from outside the program under test: it paints
// the desktop a colour as a background setter does, and waits, on the
// display's events, for a compositing manager to come or go and for a
// window's bounding shape to be set or cleared.
class DesktopLook {
 public:
  explicit DesktopLook(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) {
      xcb_disconnect(c_);
      throw std::runtime_error("cannot connect to " + display);
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    compositor_ = std::make_unique<kw::platform::X11CompositorWatch>(c_, 0);
  }
  ~DesktopLook() {
    compositor_.reset();
    xcb_disconnect(c_);
  }
  DesktopLook(const DesktopLook&) = delete;
  DesktopLook& operator=(const DesktopLook&) = delete;

  // The root's background, and the pixmap compositing managers draw the
  // desktop from (_XROOTPMAP_ID): `rgb` as 0xRRGGBB.
  void paintDesktop(std::uint32_t rgb) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap, screen_->root, 1, 1);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t one{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c_, pixmap, gc, 1, &one);
    xcb_free_gc(c_, gc);
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXMAP, &pixmap);
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"}) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, atom(name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
    sync();
  }

  bool waitComposited(bool composited, int timeoutMs) {
    return waitFor([&] { return compositor_->composited() == composited; }, timeoutMs);
  }

  bool boundingShaped(std::uint32_t window) {
    xcb_shape_query_extents_reply_t* reply =
        xcb_shape_query_extents_reply(c_, xcb_shape_query_extents(c_, window), nullptr);
    const bool shaped = reply != nullptr && reply->bounding_shaped != 0;
    std::free(reply);
    return shaped;
  }

  // Until the window's bounding shape is set (`shaped`) or cleared.
  bool waitShaped(std::uint32_t window, bool shaped, int timeoutMs) {
    xcb_shape_select_input(c_, window, 1);
    return waitFor([&] { return boundingShaped(window) == shaped; }, timeoutMs);
  }

  // Until `ready` holds, asked again after each event of the display and at
  // least every `everyMs` (for what comes without an event to this
  // connection, such as a compositing manager's drawing).
  bool waitFor(const std::function<bool()>& ready, int timeoutMs, int everyMs = 100) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        compositor_->handle(event);
        std::free(event);
      }
      if (ready()) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, everyMs)));
    }
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
  }
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  std::unique_ptr<kw::platform::X11CompositorWatch> compositor_;
};

constexpr std::uint32_t desktopColour = 0x204060;

// What the desktop shows over the window, against the frame the program
// saved: pixels the frame leaves less than half covered must show the
// desktop's colour (the fully transparent ones only, where a compositing
// manager blends the rest), opaque ones the frame's.
struct Comparison {
  long opaque = 0;          // frame pixels fully opaque
  long opaqueWrong = 0;     // of them, not shown as the frame has them
  long uncovered = 0;       // frame pixels less than half covered
  long uncoveredWrong = 0;  // of them, not showing the desktop
  long black = 0;           // of them, black
};

Comparison compare(const XDisplay::Image& screen, const XDisplay::Geometry& at, const kw::render::RigImage& frame,
                   bool blended = false) {
  Comparison c;
  const std::uint8_t desktop[3] = {(desktopColour >> 16) & 0xff, (desktopColour >> 8) & 0xff, desktopColour & 0xff};
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t* f = frame.rgba.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
      const std::uint8_t* s = screen.at(at.x + x, at.y + y);
      if (f[3] == 255) {
        c.opaque += 1;
        if (f[0] != s[0] || f[1] != s[1] || f[2] != s[2]) c.opaqueWrong += 1;
      } else if (blended ? f[3] == 0 : f[3] < 128) {
        c.uncovered += 1;
        if (s[0] != desktop[0] || s[1] != desktop[1] || s[2] != desktop[2]) c.uncoveredWrong += 1;
        if (s[0] == 0 && s[1] == 0 && s[2] == 0) c.black += 1;
      }
    }
  }
  return c;
}

// The desktop around the window, kept for a reviewer when asked for.
void keepPicture(const XDisplay::Image& screen, const XDisplay::Geometry& at, const std::string& name) {
  const char* folder = std::getenv("KW_SCREENSHOT_DIR");
  if (folder == nullptr || *folder == '\0') return;
  constexpr int margin = 24;
  const int x0 = std::max(0, at.x - margin), y0 = std::max(0, at.y - margin);
  const int x1 = std::min(screen.width, at.x + at.width + margin), y1 = std::min(screen.height, at.y + at.height + margin);
  std::vector<std::uint8_t> rgba;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = screen.at(x, y);
      rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
    }
  }
  std::filesystem::create_directories(folder);
  std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
      << kw::render::encodePng(rgba.data(), x1 - x0, y1 - y0, false);
}

bool named(const JSONValue& line, const char* event) { return line.text("event", "") == event; }

// kelwick-petview drawing 30 frames and then holding the last, which it
// saves.
class PetviewRun {
 public:
  PetviewRun(XServer& server, const std::filesystem::path& shot)
      : run_({KW_PETVIEW_PATH, "--fixed-step", "0.0166667", "--frames", "30", "--snapshot", shot.string()},
             server.environment()) {
    const auto stopped = run_.lineWhere([](const JSONValue& l) { return named(l, "petview.stopped"); }, 60000);
    if (!stopped) throw std::runtime_error("no stop from kelwick-petview");
    window_ = static_cast<std::uint32_t>(stopped->number("window", 0));
    if (!server.x().waitUntilViewable(window_, 10000)) throw std::runtime_error("the window is not shown");
    geometry_ = server.x().geometry(window_);
    frame_ = kw::render::decodePng(kw::testing::readFile(shot));
  }
  std::uint32_t window() const { return window_; }
  const XDisplay::Geometry& geometry() const { return geometry_; }
  const kw::render::RigImage& frame() const { return frame_; }

 private:
  ProgramRun run_;
  std::uint32_t window_ = 0;
  XDisplay::Geometry geometry_;
  kw::render::RigImage frame_;
};

void expectDesktopAroundTheCharacter(const Comparison& c) {
  EXPECT_GT(c.opaque, 10000);
  EXPECT_EQ(c.opaqueWrong, 0);
  EXPECT_GT(c.uncovered, 10000);
  EXPECT_EQ(c.uncoveredWrong, 0);
  EXPECT_EQ(c.black, 0);
}

TEST(WindowShapeX11, WithoutACompositingManagerTheDesktopShowsAroundTheCharacter) {
  XServer server;
  DesktopLook desktop(server.display());
  desktop.paintDesktop(desktopColour);
  ASSERT_TRUE(desktop.waitComposited(false, 1000));
  kw::testing::TemporaryFolder folder;
  PetviewRun petview(server, folder / "shot.png");
  ASSERT_TRUE(desktop.waitShaped(petview.window(), true, 10000));

  const XDisplay::Image screen = server.x().grab(server.x().root());
  keepPicture(screen, petview.geometry(), "petview-no-compositor.png");
  ASSERT_EQ(petview.frame().width, petview.geometry().width);
  ASSERT_EQ(petview.frame().height, petview.geometry().height);
  expectDesktopAroundTheCharacter(compare(screen, petview.geometry(), petview.frame()));
}

TEST(WindowShapeX11, WithACompositingManagerTheWindowIsBlendedUnshaped) {
  XServer server;
  DesktopLook desktop(server.display());
  desktop.paintDesktop(desktopColour);
  ProgramRun compositor({"xcompmgr"}, server.environment());
  ASSERT_TRUE(desktop.waitComposited(true, 10000));
  kw::testing::TemporaryFolder folder;
  PetviewRun petview(server, folder / "shot.png");

  EXPECT_EQ(server.x().depth(petview.window()), 32);
  EXPECT_FALSE(desktop.boundingShaped(petview.window()));
  // The manager draws the desktop in its own time.
  XDisplay::Image screen;
  Comparison seen;
  desktop.waitFor(
      [&] {
        screen = server.x().grab(server.x().root());
        seen = compare(screen, petview.geometry(), petview.frame(), true);
        return seen.opaqueWrong == 0 && seen.uncoveredWrong == 0;
      },
      10000);
  keepPicture(screen, petview.geometry(), "petview-xcompmgr.png");
  expectDesktopAroundTheCharacter(seen);
  EXPECT_FALSE(desktop.boundingShaped(petview.window()));
}

TEST(WindowShapeX11, TheWindowFollowsACompositingManagerStartedAndEnded) {
  XServer server;
  DesktopLook desktop(server.display());
  desktop.paintDesktop(desktopColour);
  kw::testing::TemporaryFolder folder;
  PetviewRun petview(server, folder / "shot.png");
  ASSERT_TRUE(desktop.waitShaped(petview.window(), true, 10000));

  auto compositor = std::make_unique<ProgramRun>(std::vector<std::string>{"xcompmgr"}, server.environment());
  ASSERT_TRUE(desktop.waitComposited(true, 10000));
  EXPECT_TRUE(desktop.waitShaped(petview.window(), false, 10000));

  compositor.reset();
  ASSERT_TRUE(desktop.waitComposited(false, 10000));
  ASSERT_TRUE(desktop.waitShaped(petview.window(), true, 10000));
  // The window draws itself again on the server's exposure, in its own time.
  XDisplay::Image screen;
  Comparison seen;
  desktop.waitFor(
      [&] {
        screen = server.x().grab(server.x().root());
        seen = compare(screen, petview.geometry(), petview.frame());
        return seen.opaqueWrong == 0 && seen.uncoveredWrong == 0;
      },
      10000);
  keepPicture(screen, petview.geometry(), "petview-xcompmgr-ended.png");
  expectDesktopAroundTheCharacter(seen);
}

// The bubble's panel: its corners, outside the rounded body, show the
// desktop; its body shows the bubble's light fill; nothing is black.
void expectBubbleOnTheDesktop(const XDisplay::Image& screen, const XDisplay::Geometry& at) {
  const std::uint8_t desktop[3] = {(desktopColour >> 16) & 0xff, (desktopColour >> 8) & 0xff, desktopColour & 0xff};
  for (const auto& [cx, cy] : {std::pair{0, 0}, {at.width - 1, 0}, {0, at.height - 1}, {at.width - 1, at.height - 1}}) {
    const std::uint8_t* p = screen.at(at.x + cx, at.y + cy);
    EXPECT_TRUE(std::equal(desktop, desktop + 3, p)) << cx << "," << cy << ": " << int(p[0]) << "," << int(p[1]) << ","
                                                     << int(p[2]);
  }
  long light = 0, black = 0;
  for (int y = 0; y < at.height; ++y) {
    for (int x = 0; x < at.width; ++x) {
      const std::uint8_t* p = screen.at(at.x + x, at.y + y);
      if (p[0] > 230 && p[1] > 220 && p[2] > 200) light += 1;
      if (p[0] < 16 && p[1] < 16 && p[2] < 16) black += 1;
    }
  }
  EXPECT_GT(light, at.width * at.height / 4);
  EXPECT_EQ(black, 0);
}

struct BubbleCase {
  const char* name;
  bool compositor;
};

void PrintTo(const BubbleCase& c, std::ostream* out) { *out << c.name; }

class BubbleShapeX11 : public ::testing::TestWithParam<BubbleCase> {};

TEST_P(BubbleShapeX11, TheDesktopShowsAroundTheBubble) {
  XServer server;
  DesktopLook desktop(server.display());
  desktop.paintDesktop(desktopColour);
  std::unique_ptr<ProgramRun> compositor;
  if (GetParam().compositor) {
    compositor = std::make_unique<ProgramRun>(std::vector<std::string>{"xcompmgr"}, server.environment());
    ASSERT_TRUE(desktop.waitComposited(true, 10000));
  }
  ProgramRun bubble({KW_BUBBLE_WINDOW_PATH}, server.environment());
  const auto shown = bubble.lineWhere([](const JSONValue& l) { return named(l, "bubble.window"); }, 60000);
  ASSERT_TRUE(shown);
  const auto window = static_cast<std::uint32_t>(shown->number("window", 0));
  ASSERT_TRUE(server.x().waitUntilViewable(window, 10000));
  const XDisplay::Geometry at = server.x().geometry(window);
  if (GetParam().compositor) {
    EXPECT_FALSE(desktop.boundingShaped(window));
  } else {
    ASSERT_TRUE(desktop.waitShaped(window, true, 10000));
  }
  XDisplay::Image screen;
  const std::uint8_t corner[3] = {(desktopColour >> 16) & 0xff, (desktopColour >> 8) & 0xff, desktopColour & 0xff};
  // A compositing manager draws in its own time.
  desktop.waitFor(
      [&] {
        screen = server.x().grab(server.x().root());
        const std::uint8_t* p = screen.at(at.x, at.y);
        const std::uint8_t* middle = screen.at(at.x + at.width / 2, at.y + at.height / 2 - 8);
        return std::equal(corner, corner + 3, p) && middle[0] > 230;
      },
      10000);
  keepPicture(screen, at, std::string("bubble-") + GetParam().name + ".png");
  expectBubbleOnTheDesktop(screen, at);
}

INSTANTIATE_TEST_SUITE_P(Desktops, BubbleShapeX11,
                         ::testing::Values(BubbleCase{"no-compositor", false}, BubbleCase{"xcompmgr", true}),
                         [](const auto& run) { return std::string(run.param.compositor ? "Xcompmgr" : "NoCompositor"); });

}  // namespace
