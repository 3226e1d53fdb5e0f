// The home page in the kelwick program itself, on a display of the test's
// own inside a private D-Bus session, over the demo backend's matter days:
// what the window shows is read from the program's UI probe file, the
// pointer comes from xdotool, and what reached the backend from the fake
// backend's request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

// The demo backend's current line, and its aside the bubble leaves out.
constexpr const char* kLineMain = "首页按天分好了，看着清爽多了。迁移方案还等你拍板哦。";
constexpr const char* kLineAside = "别又拖到下班前。";

class HomeEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  // Binds the profile to the demo backend in `variant` and opens the
  // workbench, which shows the home tab first.
  void open(const std::string& variant) {
    bound = std::make_unique<kwtest::BoundProfile>(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, variant,
                                                   "tok_demo_7c4e19");
    bound->withoutDeliveries();
    ASSERT_NO_FATAL_FAILURE(startWorkbench(program));
    ASSERT_TRUE(probed("native-workbench-tabs").has_value()) << "the shell did not show: " << kw::testing::readFile(probe);
  }

  bool click(const kw::JSONValue& item) {
    const auto [x, y] = centreOf(item);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // Turns the wheel over the page towards its end.
  bool wheelDown(int notches) {
    const auto page = probed("native-home");
    if (!page) return false;
    const auto [x, y] = centreOf(*page);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(notches),
                    "--delay", "20", "5"});
  }
  bool eventually(const std::function<bool()>& ready, int timeoutMs = 20000) {
    return server.x().waitOnDesktop(ready, timeoutMs);
  }
  // The cursors the program sent with its reads of the days, in order
  // ("" for a first page).
  std::vector<std::string> dayCursors() {
    std::vector<std::string> cursors;
    for (const kw::fake::FakeRequest& request : bound->backend().requests()) {
      if (request.route != "v1/activity/matters/days") continue;
      cursors.push_back(request.queryItem("cursor").value_or(""));
    }
    return cursors;
  }
  static bool startsWith(const kw::JSONValue& item, const std::string& prefix) {
    return item.text("objectName", "").starts_with(prefix);
  }
  // The first probed item whose objectName starts with `prefix`.
  std::optional<kw::JSONValue> probedPrefix(const std::string& prefix) {
    std::optional<kw::JSONValue> found;
    probeShows([&](const std::vector<kw::JSONValue>& items) {
      for (const kw::JSONValue& item : items) {
        if (startsWith(item, prefix)) {
          found = item;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::unique_ptr<kwtest::BoundProfile> bound;
  std::unique_ptr<kwtest::ProgramRun> program;
};

// The home tab lists the featured day's things and the character's line
// without its aside; Reply goes to the chat; Earlier sends the cursor the
// backend gave; a tap on a thing pushes its matter page.
TEST_F(HomeEndToEnd, TheDemoDayDrivesTheChatTheEarlierPageAndADetail) {
  ASSERT_NO_FATAL_FAILURE(open(""));
  ASSERT_TRUE(probed("native-home").has_value()) << "the home page did not show";
  const auto thing = probedPrefix("native-day-thing-");
  ASSERT_TRUE(thing.has_value()) << "no thing of the featured day: " << kw::testing::readFile(probe);
  const auto line = probed("native-home-latest-text",
                           [](const kw::JSONValue& item) { return !item.text("text", "").empty(); });
  ASSERT_TRUE(line.has_value()) << "no latest line";
  EXPECT_EQ(line->text("text", ""), kLineMain);
  EXPECT_EQ(line->text("text", "").find(kLineAside), std::string::npos);

  // Earlier, at the page's end, asks for the page behind the first one.
  ASSERT_TRUE(wheelDown(40));
  const auto earlier = probed("native-home-earlier", [](const kw::JSONValue& item) {
    // "更早" in the interface language the test's environment gives.
    const std::string title = item.text("text", "");
    return (title == "更早" || title == "Earlier" || title == "さらに前") && item.flag("enabled", false);
  });
  ASSERT_TRUE(earlier.has_value()) << "no Earlier button: " << kw::testing::readFile(probe);
  ASSERT_TRUE(click(*earlier));
  EXPECT_TRUE(eventually([&] {
    const std::vector<std::string> cursors = dayCursors();
    return std::find(cursors.begin(), cursors.end(), "days-page-1") != cursors.end();
  })) << "no read with the backend's cursor";

  // A tap on the first thing pushes its detail page over the page.
  const auto top = probedPrefix("native-day-thing-");
  ASSERT_TRUE(top.has_value());
  const auto page = probed("native-home");
  ASSERT_TRUE(page.has_value());
  // Scrolled back so that the thing lies on the screen.
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(centreOf(*page).first), std::to_string(centreOf(*page).second), "click",
                       "--repeat", "40", "--delay", "20", "4"}));
  const auto shown = probed(top->text("objectName", ""));
  ASSERT_TRUE(shown.has_value());
  ASSERT_TRUE(click(*shown));
  EXPECT_TRUE(probed("native-matter-detail").has_value()) << "no matter page: " << kw::testing::readFile(probe);
  const auto close = probed("native-detail-close");
  ASSERT_TRUE(close.has_value());
  ASSERT_TRUE(click(*close));

  // Reply brings up the chat page.
  const auto reply = probed("native-work-reply");
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(click(*reply));
  EXPECT_TRUE(probed("native-brannock").has_value()) << "the chat tab did not show";
}

// With nothing recorded the page offers automatic recording; the button
// opens the settings window on the privacy pane with the recording row
// asked for.
TEST_F(HomeEndToEnd, AnEmptyAccountOffersRecordingWhichOpensTheSettings) {
  ASSERT_NO_FATAL_FAILURE(open("empty"));
  ASSERT_TRUE(probed("native-home-empty").has_value()) << "no empty state: " << kw::testing::readFile(probe);
  // The line loads after the days and its bubble pushes the empty state
  // down: the button is where it stays only once the line shows.
  ASSERT_TRUE(probed("native-home-latest-text", [](const kw::JSONValue& item) {
                return !item.text("text", "").empty();
              }).has_value())
      << "no latest line: " << kw::testing::readFile(probe);
  const auto enable = probed("native-home-enable-recording");
  ASSERT_TRUE(enable.has_value()) << "no recording button: " << kw::testing::readFile(probe);
  ASSERT_TRUE(click(*enable));
  EXPECT_TRUE(eventually([&] { return windowTitled("^(设置|Settings|設定)$"); }))
      << "no settings window: " << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-settings-recordsPrivacy").has_value())
      << "not on the privacy pane: " << kw::testing::readFile(probe);
  const auto row = probed("native-settings-focus-row");
  ASSERT_TRUE(row.has_value()) << "no row asked for: " << kw::testing::readFile(probe);
  EXPECT_EQ(row->text("text", ""), "debug.activitySamplingEnabled");
}

}  // namespace
