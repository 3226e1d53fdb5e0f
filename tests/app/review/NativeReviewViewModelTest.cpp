#include "app/review/NativeReviewViewModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FakeReviewStore.h"
#include "support/async/ManualExecutor.h"
#include "support/calendar/Calendar.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeReviewStore;
using Strings = std::vector<std::string>;

// Wednesday 4 June 2025, 10:00 in Shanghai: this week began on 2 June, last
// week on 26 May.
constexpr std::int64_t wednesdayMorning = 1749002400;

JSONValue week(double yourMs, const char* upcomingTitle = nullptr) {
  JSONValue::Object document{{"period", "week"},
                             {"ledger", JSONValue::object({{"yourMs", yourMs},
                                                           {"days", JSONValue::array({JSONValue::object(
                                                                        {{"logicalDay", "2025-05-28"},
                                                                         {"yourMs", yourMs}})})}})}};
  if (upcomingTitle) {
    document.emplace("upcoming", JSONValue::array({JSONValue::object(
                                     {{"logicalDay", "2025-06-05"},
                                      {"items", JSONValue::array({JSONValue::object(
                                                    {{"kind", "told"}, {"title", upcomingTitle}})})}})}));
  }
  return JSONValue(std::move(document));
}

JSONValue dayDocument(double yourMs) {
  return JSONValue::object({{"period", "day"}, {"ledger", JSONValue::object({{"yourMs", yourMs}})}});
}

class ReviewViewModelTest : public ::testing::Test {
 protected:
  ReviewViewModelTest() {
    main.virtualClock().setWallTime(Clock::WallTime(std::chrono::seconds(wednesdayMorning)));
    store.reading.timeZone = JSONValue("Asia/Shanghai");
    store.reading.dataGeneration = 3;
  }
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }

  NativeReviewViewModel& open() {
    model = std::make_unique<NativeReviewViewModel>(store, main);
    model->start();
    return *model;
  }
  void answer(JSONValue result, std::chrono::milliseconds delay = 100ms) {
    store.answers.push_back({std::move(result), nullptr, delay});
  }
  void fail(std::string code) {
    store.answers.push_back({JSONValue(), std::make_exception_ptr(BackendFailure(std::move(code))), 100ms});
  }
  void settle() { main.advance(1s); }

  ManualExecutor main;
  FakeReviewStore store;
  std::unique_ptr<NativeReviewViewModel> model;
};

TEST_F(ReviewViewModelTest, AnEmptyCurrentWeekOpensOnLastWeekBesideThisWeeksUpcoming) {
  answer(week(0, "first"));
  answer(week(5000));
  answer(week(0, "refreshed"));
  auto& view = open();
  settle();
  EXPECT_EQ(store.calls, (Strings{"week 2025-06-04", "week 2025-05-26", "week 2025-06-04"}));
  EXPECT_EQ(view.title(), "上周");
  EXPECT_EQ(view.pageKey(), "3:week:2025-05-26");
  EXPECT_FALSE(view.loading());
  ASSERT_TRUE(view.fallbackUpcoming());
  EXPECT_EQ(view.fallbackUpcoming()->upcomingDays().at(0).items.at(0).title, "refreshed");

  // Each load of last week refreshes this week too.
  answer(week(5000));
  answer(week(0, "again"));
  store.change([](auto& r) { r.activityRevision = 9; });
  settle();
  EXPECT_EQ(store.calls.size(), 5u);
  EXPECT_EQ(view.fallbackUpcoming()->upcomingDays().at(0).items.at(0).title, "again");

  // A step ends the fallback for good, also back on last week: its loads
  // no longer refresh this week.
  view.turn(-1);
  settle();
  view.turn(1);
  settle();
  EXPECT_FALSE(view.fallbackUpcoming());
  EXPECT_EQ(view.title(), "上周");
  EXPECT_EQ(store.calls, (Strings{"week 2025-06-04", "week 2025-05-26", "week 2025-06-04", "week 2025-05-26",
                                  "week 2025-06-04", "week 2025-05-19", "week 2025-05-26"}));
}

TEST_F(ReviewViewModelTest, AWeekWithTimeStaysOnThisWeek) {
  answer(week(5000, "soon"));
  auto& view = open();
  settle();
  EXPECT_EQ(store.calls, (Strings{"week 2025-06-04"}));
  EXPECT_EQ(view.selectedDay(), "2025-06-02");
  EXPECT_EQ(view.title(), "这周");
  EXPECT_FALSE(view.fallbackUpcoming());
  view.switchPeriod("week");
  settle();
  EXPECT_EQ(store.calls.size(), 1u);  // switching to the same period does nothing
}

TEST_F(ReviewViewModelTest, ForwardNeverPassesToday) {
  answer(week(5000));
  auto& view = open();
  settle();
  view.switchPeriod("day");  // nothing recorded this week yet: today
  EXPECT_EQ(view.day(), "2025-06-04");
  EXPECT_FALSE(view.canGoForward());
  EXPECT_EQ(view.title(), "今天");
  view.turn(1);
  EXPECT_EQ(view.day(), "2025-06-04");
  view.turn(-1);
  EXPECT_TRUE(view.canGoForward());
  EXPECT_FALSE(view.subtitle());
  view.turn(1);
  EXPECT_EQ(view.day(), "2025-06-04");

  view.switchPeriod("week");
  view.turn(-1);
  EXPECT_EQ(view.title(), "上周");
  view.turn(1);
  EXPECT_EQ(view.selectedDay(), "2025-06-02");
  EXPECT_FALSE(view.canGoForward());
  view.turn(1);
  EXPECT_EQ(view.selectedDay(), "2025-06-04");  // today: the same page
  view.turn(-1);
  view.turn(-1);
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(view.title(), "Week of May 19");
  EXPECT_EQ(view.subtitle(), "May 19 \u2013 25");
}

TEST_F(ReviewViewModelTest, SwitchingPeriodsPicksTheDayOfTheShownWeek) {
  answer(week(5000));
  auto& view = open();
  settle();
  view.turn(-1);
  answer(week(5000));  // last week: activity only on Wednesday 28 May
  settle();
  view.switchPeriod("day");
  EXPECT_EQ(view.day(), "2025-05-28");
  view.switchPeriod("week");
  EXPECT_EQ(view.selectedDay(), "2025-05-26");
}

TEST_F(ReviewViewModelTest, StaleAndCancelledLoadsChangeAndLogNothing) {
  answer(week(5000), 5s);
  auto& view = open();
  main.advance(1s);
  EXPECT_TRUE(view.showsLoadingRow());
  view.switchPeriod("day");  // the week's load is cancelled
  answer(dayDocument(100));
  settle();
  main.advance(10s);
  EXPECT_EQ(store.calls, (Strings{"week 2025-06-04", "day 2025-06-04"}));
  EXPECT_EQ(view.responses().size(), 1u);
  EXPECT_EQ(view.responses().count("3:day:2025-06-04"), 1u);
  EXPECT_EQ(view.selectedDay(), "2025-06-04");  // the cancelled automatic load pinned nothing
  EXPECT_TRUE(store.failures.empty());
  EXPECT_FALSE(view.loading());

  // A failing load that a step cancels logs nothing either.
  store.answers.push_back({JSONValue(), std::make_exception_ptr(BackendFailure("transport_failed")), 5s});
  view.retry();
  main.advance(1s);
  view.turn(-1);
  settle();
  main.advance(10s);
  EXPECT_TRUE(store.failures.empty());
  EXPECT_FALSE(view.failed());
}

TEST_F(ReviewViewModelTest, AFailedLoadKeepsTheCachedPageAndRetryReloads) {
  answer(week(5000));
  auto& view = open();
  settle();
  fail("backend_not_connected");
  store.change([](auto& r) { ++r.reviewOpenRevision; });
  settle();
  EXPECT_TRUE(view.failed());
  EXPECT_FALSE(view.loading());
  EXPECT_FALSE(view.response().isNull());
  EXPECT_EQ(store.failures, (std::vector<FakeReviewStore::FailureLine>{
                                {"error", "review.load_failed", "backend_not_connected", "activity_review"}}));
  view.retry();
  settle();
  EXPECT_FALSE(view.failed());
  EXPECT_EQ(store.calls.size(), 3u);
}

TEST_F(ReviewViewModelTest, AFailedFirstLoadShowsTheNoticeWithoutTheLoadingRow) {
  fail("invalid_review_response");
  auto& view = open();
  settle();
  EXPECT_TRUE(view.failed());
  EXPECT_TRUE(view.response().isNull());
  EXPECT_FALSE(view.showsLoadingRow());
  EXPECT_EQ(view.selectedDay(), "");  // still following today
}

TEST_F(ReviewViewModelTest, AFailedRefreshOfThisWeekIsLoggedOverTheStoredPage) {
  answer(week(0, "x"));
  answer(week(5000));
  fail("transport_failed");
  auto& view = open();
  settle();
  EXPECT_TRUE(view.failed());
  EXPECT_FALSE(view.response().isNull());
  EXPECT_EQ(store.failures.size(), 1u);
}

TEST_F(ReviewViewModelTest, ANewDataGenerationShowsTheLoadingRowAgain) {
  answer(week(5000));
  auto& view = open();
  settle();
  EXPECT_FALSE(view.showsLoadingRow());
  answer(week(5000), 5s);
  store.change([](auto& r) { r.dataGeneration = 4; });
  main.advance(1s);
  EXPECT_TRUE(view.showsLoadingRow());
  EXPECT_EQ(view.pageKey(), "4:week:2025-06-02");
  // Reopening over a cached page reloads while the page stays shown.
  main.advance(10s);
  answer(week(5000), 5s);
  store.change([](auto& r) { ++r.reviewOpenRevision; });
  main.advance(1s);
  EXPECT_TRUE(view.loading());
  EXPECT_FALSE(view.showsLoadingRow());
  EXPECT_EQ(store.calls.size(), 3u);
}

TEST_F(ReviewViewModelTest, AnUnknownZoneUsesTheDefaultZone) {
  store.reading.timeZone = JSONValue("Mars/Olympus");
  auto& view = open();
  settle();
  EXPECT_EQ(view.zone(), systemTimeZoneIdentifier());
  const std::string expected =
      NativeReviewPresentation::logicalDay(wednesdayMorning * 1000.0, systemTimeZoneIdentifier());
  EXPECT_EQ(store.calls.at(0), "week " + expected);
}

}  // namespace
}  // namespace kw
