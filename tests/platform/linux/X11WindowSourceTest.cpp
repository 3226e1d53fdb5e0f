#include "platform/linux/X11WindowSource.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <cstring>
#include <string>

#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"

namespace {

using kw::platform::WindowEntry;

TEST(X11WindowSource, WithoutAServerEverythingIsEmpty) {
  kw::platform::X11WindowSource source(":9999");
  EXPECT_FALSE(source.connected());
  EXPECT_TRUE(source.windows().empty());
  EXPECT_FALSE(source.frontmostPID());
  EXPECT_TRUE(source.displays().empty());
}

// A connection of the test's own that sets properties of other clients'
// windows, each set done on the server before the call returns.
class PropertySetter {
 public:
  explicit PropertySetter(const std::string& display) : xcb_(xcb_connect(display.c_str(), nullptr)) {}
  ~PropertySetter() { xcb_disconnect(xcb_); }
  PropertySetter(const PropertySetter&) = delete;
  PropertySetter& operator=(const PropertySetter&) = delete;

  void set(std::uint32_t window, const char* name, xcb_atom_t type, std::uint32_t value) {
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, 1, &value);
    std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr));
  }
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(xcb_, xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
  }

 private:
  xcb_connection_t* xcb_;
};

// The answers about all windows are asked for together: each entry must
// still pair a window's own type, opacity and bounds.
TEST(X11WindowSource, EachEntryHoldsItsOwnWindowsAnswersFrontToBack) {
  kwtest::XServer server;
  kwtest::TestWindow back(server.display(), {.x = 10, .y = 20, .width = 300, .height = 200});
  kwtest::TestWindow front(server.display(), {.x = 400, .y = 100, .width = 500, .height = 250});
  PropertySetter setter(server.display());
  setter.set(front.id(), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, setter.atom("_NET_WM_WINDOW_TYPE_UTILITY"));
  setter.set(back.id(), "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL, 0x80000000u);

  kw::platform::X11WindowSource source(server.display());
  std::vector<WindowEntry> windows;
  ASSERT_TRUE(server.x().waitOnDesktop(
      [&] {
        windows = source.windows();
        return windows.size() == 2 && windows[0].bounds.width == 500;
      },
      20000));
  const auto pid = static_cast<std::int32_t>(::getpid());
  EXPECT_EQ(windows[0].ownerPID, pid);
  EXPECT_EQ(windows[0].layer, 3) << "a utility window is above the working layer";
  EXPECT_FALSE(windows[0].alpha);
  EXPECT_EQ(windows[0].bounds.height, 250);
  EXPECT_EQ(windows[1].ownerPID, pid);
  EXPECT_EQ(windows[1].layer, 0);
  ASSERT_TRUE(windows[1].alpha);
  EXPECT_NEAR(*windows[1].alpha, 0.5, 0.001);
  EXPECT_EQ(windows[1].bounds.width, 300);
  EXPECT_EQ(windows[1].bounds.height, 200);
}

// The applications offered for exclusion: normal windows that do not skip
// the taskbar, known by their WM_CLASS class when they name no GTK id; a
// watch hears a window come and go through the client list.
TEST(X11WindowSource, RunningApplicationsFollowTheClientList) {
  kwtest::XServer server;
  kw::platform::X11WindowSource source(server.display());
  std::atomic<int> changes{0};
  std::function<void()> unwatch = source.watchApplications([&] { ++changes; });
  ASSERT_TRUE(unwatch);
  auto work = std::make_unique<kwtest::TestWindow>(server.display(), kwtest::TestWindow::Options{});
  kwtest::TestWindow tool(server.display(), {.x = 400, .y = 100, .width = 200, .height = 100});
  PropertySetter setter(server.display());
  setter.set(tool.id(), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, setter.atom("_NET_WM_WINDOW_TYPE_UTILITY"));

  std::vector<kw::platform::RunningApplication> running;
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return changes > 0 && (running = source.runningApplications()).size() == 1; },
                                       20000));
  EXPECT_EQ(running[0].id, "KwTest");
  EXPECT_EQ(running[0].name, std::optional<std::string>("KwTest"));
  EXPECT_EQ(running[0].pid, static_cast<std::int32_t>(::getpid()));

  const int before = changes;
  work.reset();
  EXPECT_TRUE(server.x().waitOnDesktop([&] { return changes > before && source.runningApplications().empty(); }, 20000));
  unwatch();
}

}  // namespace
