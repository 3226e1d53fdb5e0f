// The review window in the kelwick program itself, on a display of the
// test's own inside a private D-Bus session, over the demo backend's
// recaps: the workbench's recap button opens the window on this week, the
// header's controls step through the periods and switch to a day, and a
// failing backend leaves the cached page under the notice until Retry
// loads it. What the window shows is read from the program's UI probe
// file, the pointer comes from xdotool, what reached the backend from the
// fake backend's request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/review/NativeReviewPresentation.h"
#include "support/calendar/Calendar.h"
#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeTemplates.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using P = kw::NativeReviewPresentation;

class ReviewEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  // Binds the profile to the demo backend, starts the program, opens the
  // workbench and then the recap from its top bar.
  void open() {
    bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "",
                                                   "tok_demo_7c4e19");
    bound->withoutDeliveries();
    // In the interface language of the recap's own texts.
    program = start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string(), "LANGUAGE=zh_CN", "LC_ALL=zh_CN.UTF-8"});
    ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value())
        << kw::testing::readFile(profile / "logs" / "debug.log");
    auto second = start({});
    ASSERT_EQ(second->wait(20000), 0);
    const auto button = probed("native-open-review", enabled);
    ASSERT_TRUE(button.has_value()) << "no recap button: " << dump();
    bound->backend().clearRequests();
    ASSERT_TRUE(click(*button));
    ASSERT_TRUE(probed("native-review-window").has_value()) << "the recap did not open: " << dump();
  }

  // Today as the program counts it: the demo names no zone the calendar
  // knows, so the machine's zone decides, and days begin at 04:00.
  static std::string today() {
    return P::logicalDay(static_cast<double>(kw::fake::systemWallMillis()), kw::systemTimeZoneIdentifier());
  }

  static bool enabled(const kw::JSONValue& item) { return item.flag("enabled", false); }
  std::string dump() { return kw::testing::readFile(probe); }
  bool click(const kw::JSONValue& item) {
    const int x = static_cast<int>(item.number("x", 0) + item.number("width", 0) / 2);
    const int y = static_cast<int>(item.number("y", 0) + item.number("height", 0) / 2);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  bool clickNamed(const std::string& name) {
    const auto item = probed(name, enabled);
    return item && click(*item);
  }
  bool shows(const std::vector<std::string>& shown, const std::vector<std::string>& hidden = {}) {
    return probeShows([&](const std::vector<kw::JSONValue>& items) {
             for (const std::string& name : shown) {
               if (!named(items, name)) return false;
             }
             for (const std::string& name : hidden) {
               if (named(items, name)) return false;
             }
             return true;
           }).has_value();
  }

  // The recap reads the backend saw since the last clear, "period day".
  std::vector<std::string> reviewReads() {
    std::vector<std::string> reads;
    for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
      if (request.route == "v1/activity/review") {
        reads.push_back(request.queryItem("period").value_or("") + " " + request.queryItem("day").value_or(""));
      }
    }
    return reads;
  }
  // Waits until the backend has seen the read `wanted`; false when 20 s
  // pass first.
  bool awaitRead(const std::string& wanted) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      for (const std::string& read : reviewReads()) {
        if (read == wanted) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !bound->backend().waitForRequests(bound->backend().requests().size() + 1, left)) {
        for (const std::string& read : reviewReads()) {
          if (read == wanted) return true;
        }
        return false;
      }
    }
  }
  std::string reads() {
    std::string all;
    for (const std::string& read : reviewReads()) all += read + "; ";
    return all;
  }

  // The review window's id, found by its title.
  std::optional<std::string> reviewWindow() {
    // xdotool's own search does not match the UTF-8 title: compare names.
    auto search = run({"sh", "-c",
                       "for w in $(xdotool search --name .); do "
                       "[ \"$(xdotool getwindowname \"$w\")\" = 回顾 ] && echo \"$w\"; done; true"});
    return search->line(10000);
  }
  // "X Y WIDTH HEIGHT" of a window as the X server places it.
  std::string geometry(const std::string& window) {
    auto tool = run({"sh", "-c", "eval $(xdotool getwindowgeometry --shell \"$0\") && echo $X $Y $WIDTH $HEIGHT",
                     window});
    return tool->line(10000).value_or("none");
  }

  std::unique_ptr<kwtest::BoundProfile> bound;
  std::unique_ptr<kwtest::ProgramRun> program;
};

TEST_F(ReviewEndToEnd, TheRecapOpensOnThisWeekAndStepsThroughThePeriods) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string day = today();
  const std::string monday = P::weekStart(day);
  EXPECT_TRUE(awaitRead("week " + day)) << reads();
  auto titled = run({"sh", "-c", "for w in $(xdotool search --name .); do xdotool getwindowname \"$w\"; done"});
  std::vector<std::string> titles;
  while (auto line = titled->line(10000)) titles.push_back(*line);
  std::string listed;
  for (const auto& t : titles) listed += t + "|";
  EXPECT_NE(std::find(titles.begin(), titles.end(), "回顾"), titles.end()) << "no window titled 回顾: " << listed;
  EXPECT_TRUE(shows({"native-review-content"}, {"native-review-notice"})) << dump();

  ASSERT_TRUE(clickNamed("native-review-previous")) << dump();
  EXPECT_TRUE(awaitRead("week " + P::shifted(monday, -7))) << reads();
  ASSERT_TRUE(clickNamed("native-review-next")) << dump();
  EXPECT_TRUE(awaitRead("week " + monday)) << reads();

  // This week has time on every day up to today: the day is today.
  bound->backend().clearRequests();
  ASSERT_TRUE(clickNamed("native-review-period-day")) << dump();
  EXPECT_TRUE(awaitRead("day " + day)) << reads();
  EXPECT_TRUE(probed("native-review-next", [](const kw::JSONValue& item) { return !item.flag("enabled", true); }))
      << "forward is enabled on today: " << dump();
}

TEST_F(ReviewEndToEnd, AFailingBackendLeavesTheCachedPageUnderTheNoticeUntilRetryLoads) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(shows({"native-review-content"})) << dump();
  bound->backend().setDefault("v1/activity/review", kw::fake::FakeAnswer::error(503, "backend_unavailable"));
  // Last week has never loaded: the notice alone. This week comes back
  // from the cache under the notice.
  ASSERT_TRUE(clickNamed("native-review-previous")) << dump();
  EXPECT_TRUE(shows({"native-review-notice", "native-review-retry"}, {"native-review-content"})) << dump();
  ASSERT_TRUE(clickNamed("native-review-next")) << dump();
  EXPECT_TRUE(shows({"native-review-notice", "native-review-content"}, {"native-review-loading"})) << dump();

  bound->backend().clearDefault("v1/activity/review");
  bound->backend().clearRequests();
  ASSERT_TRUE(clickNamed("native-review-retry")) << dump();
  EXPECT_TRUE(awaitRead("week " + P::weekStart(today()))) << reads();
  EXPECT_TRUE(shows({"native-review-content"}, {"native-review-notice"})) << dump();
}

// The week page draws the demo's week: seven heat rows in the listed
// order, the matter table's rows, a hover over a used cell tells its hour,
// tag and time, and a day shows its timeline.
TEST_F(ReviewEndToEnd, TheWeekPageDrawsItsChartsAndADayItsTimeline) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string monday = P::weekStart(today());
  std::vector<std::string> rows;
  for (int day = 0; day < 7; ++day) rows.push_back("native-review-heat-" + P::shifted(monday, day));
  EXPECT_TRUE(shows(rows)) << dump();
  const auto items = probeShows([](const std::vector<kw::JSONValue>&) { return true; });
  ASSERT_TRUE(items.has_value());
  std::vector<std::string> order;
  for (const kw::JSONValue& item : *items) {
    const std::string name = item.text("objectName", "");
    if (std::find(rows.begin(), rows.end(), name) != rows.end()) order.push_back(name);
  }
  EXPECT_EQ(order, rows);
  EXPECT_TRUE(shows({"native-review-matter-matter:m_kelwick", "native-review-heatmap"})) << dump();

  // Monday 09:00 is the demo's Kelwick time.
  const std::string cell = "native-review-heat-" + monday + "-9";
  const auto used = probed(cell);
  ASSERT_TRUE(used.has_value()) << dump();
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(static_cast<int>(used->number("x", 0) + used->number("width", 0) / 2)),
                       std::to_string(static_cast<int>(used->number("y", 0) + used->number("height", 0) / 2))}));
  const auto hovered = probed(cell, [](const kw::JSONValue& item) { return !item.text("text", "").empty(); });
  ASSERT_TRUE(hovered.has_value()) << "no help text on hover: " << dump();
  EXPECT_EQ(hovered->text("text", "").rfind("09:00 · dev · ", 0), 0u) << hovered->text("text", "");

  ASSERT_TRUE(clickNamed("native-review-period-day")) << dump();
  EXPECT_TRUE(shows({"native-review-timeline"}, {"native-review-heatmap"})) << dump();
}

// The character's own menu offers the recap too: it brings back the one
// window there is, minimised or not, rather than opening a second.
TEST_F(ReviewEndToEnd, TheCharacterPanelsReviewActionFrontsTheSameWindow) {
  ASSERT_NO_FATAL_FAILURE(open());
  const auto window = reviewWindow();
  ASSERT_TRUE(window.has_value()) << "no window titled 回顾";
  const auto panel = panelOf(program->pid());
  ASSERT_TRUE(panel.has_value());
  ASSERT_TRUE(xdotool({"windowminimize", "--sync", *window}));

  // A pixel of the character's hair (orange): the panel takes presses
  // only over the character, once the pointer rests there.
  const kw::XDisplay::Image screen = server.x().grab(server.x().root());
  const kw::XDisplay::Geometry frame = server.x().geometry(*panel);
  std::optional<std::pair<int, int>> hair;
  for (int row = std::max(0, frame.y); !hair && row < std::min(screen.height, frame.y + frame.height); ++row) {
    for (int column = std::max(0, frame.x); column < std::min(screen.width, frame.x + frame.width); ++column) {
      const std::uint8_t* p = screen.at(column, row);
      if (p[0] > 180 && p[1] > 70 && p[1] < 170 && p[2] < 110) {
        hair = std::pair{column, row + 6};
        break;
      }
    }
  }
  ASSERT_TRUE(hair.has_value()) << "the character is not on the screen";
  const std::string x = std::to_string(hair->first);
  const std::string y = std::to_string(hair->second);
  ASSERT_TRUE(xdotool({"mousemove", "--sync", x, y}));
  const auto underPointer = [&] {
    auto location = run({"sh", "-c", "eval $(xdotool getmouselocation --shell) && echo $WINDOW"});
    return location->line(5000).value_or("");
  };
  // The window manager's frame of the panel, which takes the panel's shape.
  auto tree = run({"sh", "-c", "xwininfo -tree -id \"$0\" | sed -n 's/.*Parent window id: \\(0x[0-9a-f]*\\).*/\\1/p'",
                   std::to_string(*panel)});
  const std::string parent = tree->line(5000).value_or("0");
  const std::string frameWindow = std::to_string(std::stoul(parent, nullptr, 16));
  ASSERT_TRUE(server.x().waitOnDesktop(
      [&] {
        const std::string under = underPointer();
        return under == std::to_string(*panel) || under == frameWindow;
      },
      20000))
      << "the panel does not take presses over the character at " << x << "," << y << ": " << underPointer()
      << " is under the pointer, the panel is " << *panel;
  const auto shownWindows = [&] {
    auto search = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program->pid())});
    std::size_t count = 0;
    while (search->line(5000)) ++count;
    return count;
  };
  const std::size_t before = shownWindows();
  ASSERT_TRUE(xdotool({"click", "3"}));
  // The menu's second entry is the recap, once the menu is up.
  ASSERT_TRUE(server.x().waitOnDesktop([&] { return shownWindows() > before; }, 20000)) << "no menu";
  ASSERT_TRUE(xdotool({"key", "--delay", "150", "Down", "Down", "Return"}));

  const auto fronted = [&] {
    auto active = run({"xdotool", "getactivewindow"});
    return active->line(5000) == *window;
  };
  EXPECT_TRUE(server.x().waitOnDesktop(fronted, 20000)) << "the recap window was not brought to the front";
  auto all = run({"sh", "-c",
                  "for w in $(xdotool search --name .); do "
                  "[ \"$(xdotool getwindowname \"$w\")\" = 回顾 ] && echo \"$w\"; done; true"});
  std::vector<std::string> titled;
  while (auto line = all->line(10000)) titled.push_back(*line);
  EXPECT_EQ(titled, std::vector<std::string>{*window});
  EXPECT_TRUE(probed("native-review-window").has_value()) << dump();
}

TEST_F(ReviewEndToEnd, AMovedWindowOpensWhereItWasLeftAtTheNextLaunch) {
  ASSERT_NO_FATAL_FAILURE(open());
  const auto window = reviewWindow();
  ASSERT_TRUE(window.has_value()) << "no window titled 回顾";
  ASSERT_TRUE(xdotool({"windowsize", *window, "1100", "720"}));
  ASSERT_TRUE(xdotool({"windowmove", *window, "30", "20"}));
  const auto frameFile = profile / "native-client" / "review-frame.json";
  ASSERT_TRUE(kwtest::waitForFileChange(
      frameFile, [&] { return kw::testing::readFile(frameFile).find("[1100,720]") != std::string::npos; }, 20000))
      << kw::testing::readFile(frameFile);
  const std::string left = geometry(*window);

  auto quitter = start({"--quit-for-update"});
  EXPECT_EQ(quitter->wait(20000), 0);
  EXPECT_EQ(program->wait(30000), 0);
  // What the next launch writes is told apart from what this one wrote.
  std::filesystem::rename(profile / "logs" / "debug.log", folder.path() / "first-run-debug.log");
  std::filesystem::remove(probe);

  program = start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string(), "LANGUAGE=zh_CN", "LC_ALL=zh_CN.UTF-8"});
  ASSERT_TRUE(kwtest::waitForLogEvent(profile / "logs" / "debug.log", "startup.first_frame", 60000).has_value());
  auto second = start({});
  ASSERT_EQ(second->wait(20000), 0);
  ASSERT_TRUE(clickNamed("native-open-review")) << dump();
  ASSERT_TRUE(probed("native-review-window").has_value()) << dump();
  const auto reopened = reviewWindow();
  ASSERT_TRUE(reopened.has_value());
  // Same size; the same place up to the window manager's border, which a
  // window placed before it is framed may land on (a centred or ignored
  // frame would be hundreds of points away).
  int x0 = 0, y0 = 0, w0 = 0, h0 = 0, x1 = 0, y1 = 0, w1 = 0, h1 = 0;
  ASSERT_EQ(std::sscanf(left.c_str(), "%d %d %d %d", &x0, &y0, &w0, &h0), 4) << left;
  const std::string now = geometry(*reopened);
  ASSERT_EQ(std::sscanf(now.c_str(), "%d %d %d %d", &x1, &y1, &w1, &h1), 4) << now;
  EXPECT_EQ(w1, w0);
  EXPECT_EQ(h1, h0);
  EXPECT_LE(std::abs(x1 - x0), 4) << now << " for " << left;
  EXPECT_LE(std::abs(y1 - y0), 4) << now << " for " << left;
}

}  // namespace
