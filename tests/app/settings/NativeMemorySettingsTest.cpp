#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/settings/NativeMemorySettingsModel.h"
#include "app/settings/NativeOrganizingIntervalMenu.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/UUID.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;

class MemorySettingsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    executor.runUntilIdle();
    NativeLocalization::setLanguage("zh-CN");
  }
  std::vector<std::string> sentIDs() const {
    std::vector<std::string> ids;
    for (const auto& call : store.calls) {
      EXPECT_EQ(call.name, "memory.clear");
      EXPECT_EQ(call.params.dictionary().size(), 1u);
      ids.push_back(call.params.text("operationId", "<none>"));
    }
    return ids;
  }
  void confirmAndFinish() {
    section.requestClear();
    ASSERT_TRUE(section.confirm());
    section.confirmClear();
    EXPECT_FALSE(section.confirm());
    executor.advance(50ms);
  }

  ManualExecutor executor;
  FakeSettingsStore store;
  NativeMemorySettingsModel section{store, executor};
};

TEST_F(MemorySettingsTest, CancellingSendsNothingAndKeepsAnEarlierFailure) {
  EXPECT_TRUE(isUUIDText(section.operationID()));
  store.failing["memory.clear"] = "memory_v2_unavailable";
  confirmAndFinish();
  ASSERT_TRUE(section.failure().has_value());
  section.requestClear();
  section.cancel();
  executor.advance(50ms);
  EXPECT_FALSE(section.confirm());
  EXPECT_EQ(store.calls.size(), 1u);
  EXPECT_TRUE(section.failure().has_value());
}

TEST_F(MemorySettingsTest, ARetryRepeatsTheOperationAndASuccessStartsANewOne) {
  const std::string first = section.operationID();
  store.failing["memory.clear"] = "backend_unreachable";
  NativeLocalization::setLanguage("en-US");
  confirmAndFinish();
  EXPECT_EQ(section.failure(), "Could not complete this. Please try again.");
  EXPECT_FALSE(section.busy());
  ASSERT_EQ(store.failures.size(), 1u);
  EXPECT_EQ(store.failures[0],
            (FakeSettingsStore::Failure{"error", "memory.action_failed", "backend_unreachable", "memory.clear"}));
  // The failure keeps the language it was shown in.
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(section.failure(), "Could not complete this. Please try again.");

  store.failing.clear();
  section.requestClear();
  section.confirmClear();
  executor.runUntilIdle();
  EXPECT_FALSE(section.failure().has_value()) << "a new attempt removes the old message when it starts";
  executor.advance(50ms);
  EXPECT_FALSE(section.failure().has_value());
  confirmAndFinish();
  const auto ids = sentIDs();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], first);
  EXPECT_EQ(ids[1], first);
  EXPECT_NE(ids[2], first);
  EXPECT_TRUE(isUUIDText(ids[2]));
  EXPECT_EQ(store.failures.size(), 1u);
}

TEST_F(MemorySettingsTest, OneClearAtATimeAndNoneWhileTheStoreIsBusy) {
  store.change([](NativeSettingsReading& r) { r.isBusy = true; });
  EXPECT_FALSE(section.buttonEnabled());
  section.requestClear();
  EXPECT_FALSE(section.confirm());
  store.change([](NativeSettingsReading& r) { r.isBusy = false; });
  EXPECT_TRUE(section.buttonEnabled());

  section.requestClear();
  section.confirmClear();
  executor.runUntilIdle();
  EXPECT_TRUE(section.busy());
  EXPECT_FALSE(section.buttonEnabled());
  section.requestClear();
  EXPECT_FALSE(section.confirm()) << "the dialog cannot open again while a clear runs";
  auto second = spawn(executor, section.clear());
  executor.advance(50ms);
  EXPECT_TRUE(second.isDone());
  EXPECT_EQ(store.calls.size(), 1u);
  EXPECT_FALSE(section.busy());
}

TEST_F(MemorySettingsTest, AClearOutlivingItsSectionStillRecordsItsFailure) {
  store.failing["memory.clear"] = "memory_v2_unavailable";
  {
    NativeMemorySettingsModel gone(store, executor);
    gone.requestClear();
    gone.confirmClear();
  }
  executor.advance(50ms);
  ASSERT_EQ(store.failures.size(), 1u);
  EXPECT_EQ(store.failures[0].stage, "memory.clear");
  // A new section starts with a new operation.
  NativeMemorySettingsModel again(store, executor);
  EXPECT_NE(again.operationID(), section.operationID());
  EXPECT_FALSE(again.failure().has_value());
}

TEST(OrganizingIntervalMenu, ShowsTheStoredChoiceAndWritesOnlyTheTwoOptions) {
  struct Case {
    const char* settings;
    double selection;
    std::optional<double> selected;
  };
  const Case cases[] = {
      {R"({})", 15, 15},
      {R"({"debug": {}})", 15, 15},
      {R"({"debug": {"activityAutoOrganizeIntervalMinutes": "30"}})", 15, 15},
      {R"({"debug": {"activityAutoOrganizeIntervalMinutes": 30}})", 30, 30},
      {R"({"debug": {"activityAutoOrganizeIntervalMinutes": 20}})", 20, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const JSONValue settings = parseJSON(c.settings);
    EXPECT_EQ(NativeOrganizingIntervalMenu::selection(settings), c.selection);
    EXPECT_EQ(NativeOrganizingIntervalMenu::selectedOption(settings), c.selected);
  }
  EXPECT_EQ(JSONValue(NativeOrganizingIntervalMenu::patch(30)),
            parseJSON(R"({"debug": {"activityAutoOrganizeIntervalMinutes": 30}})"));
  NativeLocalization::setLanguage("en-US");
  const auto options = NativeOrganizingIntervalMenu::options();
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0], (NativeOrganizingIntervalMenu::Option{15, "Every 15 minutes"}));
  EXPECT_EQ(options[1], (NativeOrganizingIntervalMenu::Option{30, "Every 30 minutes"}));
  EXPECT_EQ(NativeOrganizingIntervalMenu::title(), "Organization interval");
  NativeLocalization::setLanguage("zh-CN");
}

}  // namespace
}  // namespace kw
