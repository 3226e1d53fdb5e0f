#include "app/workbench/NativeWorkbenchShellModel.h"
#include "app/workbench/WorkbenchNavigationAnnouncer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/workbench/FakeWorkbenchStore.h"

namespace kw {

namespace {

using testing::FakeWorkbenchStore;

TEST(WorkbenchAttentionBadgeTest, CountsAndAccessibilityValue) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    JSONValue snapshot;
    std::optional<std::int64_t> badge;
    std::string value;
  };
  const Case cases[] = {
      {"no summary", JSONValue::object({}), std::nullopt, ""},
      {"no count", parseJSON(R"({"persistentT1": {}})"), std::nullopt, ""},
      {"zero", parseJSON(R"({"persistentT1": {"count": 0}})"), std::nullopt, ""},
      {"negative", parseJSON(R"({"persistentT1": {"count": -2}})"), std::nullopt, ""},
      {"text", parseJSON(R"({"persistentT1": {"count": "3"}})"), std::nullopt, ""},
      {"three", parseJSON(R"({"persistentT1": {"count": 3}})"), 3, "需要处理 3"},
      {"fraction dropped", parseJSON(R"({"persistentT1": {"count": 2.9}})"), 2, "需要处理 2"},
      {"huge", parseJSON(R"({"persistentT1": {"count": 1e300}})"), max, "需要处理 9223372036854775807"},
      {"infinite", JSONValue::object({{"persistentT1", JSONValue::object({{"count", inf}})}}), std::nullopt, ""},
      {"not a number",
       JSONValue::object({{"persistentT1", JSONValue::object({{"count", std::numeric_limits<double>::quiet_NaN()}})}}),
       std::nullopt, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(workbenchAttentionBadge(c.snapshot), c.badge) << c.name;
    EXPECT_EQ(workbenchGearAccessibilityValue(c.snapshot, "zh-CN"), c.value) << c.name;
  }
}

class NativeWorkbenchShellModelTest : public ::testing::Test {
 protected:
  FakeWorkbenchStore store;
  NativeWorkbenchShellModel shell{store};

  std::vector<std::string> screens() const {
    std::vector<std::string> names;
    for (const auto& [event, properties] : store.analytics) {
      EXPECT_EQ(event, "screen_viewed");
      names.push_back(properties.text("screen", "?"));
    }
    return names;
  }
};

TEST_F(NativeWorkbenchShellModelTest, ScreenViewedOnceWhenShownThenPerChange) {
  store.navigation.setTab(NativeWorkbenchTab::brannock);
  EXPECT_TRUE(screens().empty());
  shell.shown();
  EXPECT_EQ(screens(), (std::vector<std::string>{"workbench_chat"}));

  shell.select(NativeWorkbenchTab::brannock);  // already shown: no change
  store.navigation.setTab(NativeWorkbenchTab::brannock);
  shell.select(NativeWorkbenchTab::todo);
  shell.select(NativeWorkbenchTab::brannock);
  EXPECT_EQ(screens(), (std::vector<std::string>{"workbench_chat", "workbench_matters", "workbench_chat"}));
}

TEST_F(NativeWorkbenchShellModelTest, TabsFollowTheNavigation) {
  std::vector<WorkbenchTabButton> tabs = shell.tabs();
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0], (WorkbenchTabButton{NativeWorkbenchTab::todo, "手头的事", "native-tab-todo", true}));
  EXPECT_EQ(tabs[1], (WorkbenchTabButton{NativeWorkbenchTab::brannock, "对话", "native-tab-brannock", false}));

  // A busy detail page disables the row, and the store ignores a click anyway.
  store.navigation.setDetailBusy(true);
  EXPECT_FALSE(shell.tabsEnabled());
  shell.select(NativeWorkbenchTab::brannock);
  EXPECT_EQ(shell.selected(), NativeWorkbenchTab::todo);
  store.navigation.setDetailBusy(false);
  EXPECT_TRUE(shell.tabsEnabled());
  shell.select(NativeWorkbenchTab::brannock);
  EXPECT_TRUE(shell.tabs()[1].selected);
}

TEST_F(NativeWorkbenchShellModelTest, RecapAndGear) {
  shell.openReview();
  EXPECT_TRUE(store.reviewOpened);

  int opened = 0;
  store.navigation.onOpenSettings = [&] { ++opened; };
  store.navigation.settings().select(NativeSettingsPane::speech, std::nullopt);
  shell.openSettings();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(store.navigation.settings().selectedPane().get(), NativeSettingsPane::speech);

  store.state.snapshot = parseJSON(R"({"persistentT1": {"count": 3}})");
  EXPECT_EQ(shell.badge(), 3);
  EXPECT_EQ(shell.gearAccessibilityValue("zh-CN"), "需要处理 3");
}

}  // namespace

// A tab click is shown in the click's own turn; any other change of the
// navigation is announced once, from a later turn, when it has been made.
TEST_F(NativeWorkbenchShellModelTest, TabClickAnnouncedInItsOwnTurn) {
  ManualExecutor main;
  std::vector<NativeWorkbenchTab> seen;  // the tab each announcement finds
  WorkbenchNavigationAnnouncer announcer(store.navigation, main, [&] { seen.push_back(shell.selected()); });
  auto click = [&](NativeWorkbenchTab tab) {
    shell.select(tab);
    announcer.announcePending();
  };

  click(NativeWorkbenchTab::brannock);
  EXPECT_EQ(seen, std::vector<NativeWorkbenchTab>{NativeWorkbenchTab::brannock});
  main.runUntilIdle();  // the turn queued by the change finds it announced
  EXPECT_EQ(seen.size(), 1u);

  // Clicking the tab on screen, or any tab while a detail page is busy,
  // changes nothing and announces nothing.
  store.navigation.setDetailBusy(true);
  main.runUntilIdle();
  seen.clear();
  click(NativeWorkbenchTab::brannock);
  click(NativeWorkbenchTab::todo);
  main.runUntilIdle();
  EXPECT_TRUE(seen.empty());
  store.navigation.setDetailBusy(false);
  main.runUntilIdle();
  seen.clear();

  // Changes made elsewhere wait for the executor and come as one.
  store.navigation.setTab(NativeWorkbenchTab::todo);
  store.navigation.setDetailPath({});
  EXPECT_TRUE(announcer.pending());
  EXPECT_TRUE(seen.empty());
  main.runUntilIdle();
  EXPECT_EQ(seen, std::vector<NativeWorkbenchTab>{NativeWorkbenchTab::todo});
  EXPECT_FALSE(announcer.pending());

  // A click while a change waits for its turn announces both; a change
  // after the click is announced by that turn.
  seen.clear();
  store.navigation.setTab(NativeWorkbenchTab::brannock);
  click(NativeWorkbenchTab::todo);
  store.navigation.setTab(NativeWorkbenchTab::brannock);
  main.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<NativeWorkbenchTab>{NativeWorkbenchTab::todo, NativeWorkbenchTab::brannock}));
}

// An announcer that is gone leaves its queued turn nothing to do.
TEST_F(NativeWorkbenchShellModelTest, AnnouncerGoneBeforeItsTurn) {
  ManualExecutor main;
  int announced = 0;
  {
    WorkbenchNavigationAnnouncer announcer(store.navigation, main, [&] { ++announced; });
    store.navigation.setTab(NativeWorkbenchTab::brannock);
  }
  main.runUntilIdle();
  EXPECT_EQ(announced, 0);
}

}  // namespace kw
