#include "app/firstrun/NativeOptionalCapabilitiesModel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/documents/ClientData.h"
#include "support/json/JSON.h"
#include "support/json/Published.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

// The store as the page sees it: the shipped document filtered by the
// backend's capabilities and the edition, as the store filters it, with
// settings, the calendar switch and a real navigation the test changes.
struct FakeCapabilitiesStore final : NativeCapabilitiesStore {
  std::set<std::string> granted;
  bool sandboxed = false;
  JSONValue settings = JSONValue(JSONValue::Object{});
  bool calendar = false;
  NativeWorkbenchNavigation navigation;
  WillChangeSignal willChange;

  std::vector<OptionalCapability> optionalCapabilities() const override {
    std::vector<OptionalCapability> offered = ClientData::optionalCapabilities().available("macos", granted);
    if (sandboxed) std::erase_if(offered, [](const OptionalCapability& c) { return c.id == "agent-relay"; });
    return offered;
  }
  JSONValue capabilitySettings() const override { return settings; }
  bool calendarImportEnabled() const override { return calendar; }
  ObserverSubscription onCapabilitiesWillChange(std::function<void()> observer) override {
    return willChange.subscribe(std::move(observer));
  }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
};

const std::set<std::string> kEverything{"user-schedule.eventkit", "music.listening"};

struct Page : ::testing::Test {
  FakeCapabilitiesStore store;
  int navigated = 0;
  int opened = 0;
  NativeOptionalCapabilitiesModel page{store, [this] { ++navigated; }};

  void SetUp() override {
    NativeLocalization::setLanguage("zh-CN");
    store.navigation.onOpenSettings = [this] { ++opened; };
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const NativeCapabilityRow& row : page.rows()) {
      out.push_back(row.id + (row.divider ? " | " : "") + " " + row.state);
    }
    return out;
  }
};

TEST_F(Page, RowsFollowTheBackendAndTheEditionAndTheLastHasNoDivider) {
  struct Case {
    const char* name;
    std::set<std::string> granted;
    bool sandboxed;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"no backend", {}, false, {"reminders |  直接跟我说", "agent-relay 需要先接上"}},
      {"sandboxed, everything offered", kEverything, true, {"reminders |  直接跟我说", "calendar |  未开", "music 未开"}},
      {"one item", {}, true, {"reminders 直接跟我说"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.granted = c.granted;
    store.sandboxed = c.sandboxed;
    EXPECT_EQ(listed(), c.rows);
  }
}

TEST_F(Page, AgentRelayStates) {
  struct Case {
    const char* settings;
    const char* state;
  };
  const std::vector<Case> cases = {
      {R"({})", "需要先接上"},
      {R"({"externalAgentActivity":{"enabled":true,"permissionSyncPending":false}})", "已开"},
      {R"({"externalAgentActivity":{"enabled":true,"permissionSyncPending":true}})", "需要先接上"},
      {R"({"externalAgentActivity":{"enabled":true,"notifyWaits":false}})", "未开"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    store.settings = parseJSON(c.settings);
    EXPECT_EQ(page.rows().at(1).state, c.state);
  }
}

TEST_F(Page, CalendarSwitchedOnElsewhereShowsWhileThePageIsOpen) {
  store.granted = kEverything;
  int heard = 0;
  ObserverSubscription hearing = store.onCapabilitiesWillChange([&] { ++heard; });
  EXPECT_EQ(page.rows().at(2).state, "未开");
  store.willChange.send();
  store.calendar = true;
  EXPECT_EQ(page.rows().at(2).state, "已开");
  EXPECT_EQ(heard, 1);
}

TEST_F(Page, RemindersOpensItsDetailFromEitherButton) {
  page.pressRow("reminders");
  ASSERT_TRUE(page.detailCapability());
  EXPECT_EQ(page.detailCapability()->id, "reminders");
  EXPECT_FALSE(NativeOptionalCapabilitiesModel::showsEnable(*page.detailCapability()));
  EXPECT_EQ(navigated, 0);
  page.showDetail(std::nullopt);
  EXPECT_FALSE(page.detailCapability());
  page.showDetail("reminders");
  EXPECT_EQ(page.detailCapability()->id, "reminders");
}

TEST_F(Page, ADetailThatIsNoLongerOfferedShowsTheList) {
  store.granted = kEverything;
  page.showDetail("calendar");
  ASSERT_TRUE(page.detailCapability());
  store.granted.clear();
  EXPECT_FALSE(page.detailCapability());
  EXPECT_EQ(page.detail(), "calendar");
  // Offered again, it comes back.
  store.granted = kEverything;
  EXPECT_TRUE(page.detailCapability());
}

TEST_F(Page, NavigationClosesTheSheetFirstThenSelectsThePaneAndRow) {
  struct Case {
    const char* id;
    bool fromDetail;
    NativeSettingsPane pane;
    const char* focus;
  };
  const std::vector<Case> cases = {
      {"calendar", false, NativeSettingsPane::recordsPrivacy, "calendar"},
      {"music", true, NativeSettingsPane::recordsPrivacy, "musicListeningEnabled"},
      {"agent-relay", false, NativeSettingsPane::general, "externalAgentActivity.enabled"},
  };
  store.granted = kEverything;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    navigated = opened = 0;
    // The sheet closes before anything is selected.
    bool selectedBeforeClose = false;
    store.navigation.onOpenSettings = [&] {
      ++opened;
      selectedBeforeClose = navigated == 0;
    };
    if (c.fromDetail) {
      page.pressEnable(c.id);
    } else {
      page.pressRow(c.id);
    }
    EXPECT_EQ(navigated, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(selectedBeforeClose);
    EXPECT_EQ(store.navigation.settings().selectedPane().get(), c.pane);
    EXPECT_EQ(store.navigation.settings().destinationRowID(), std::optional<std::string>(c.focus));
  }
}

}  // namespace
}  // namespace kw
