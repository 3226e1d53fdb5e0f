#include "app/review/NativeReviewContentModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

using Content = NativeReviewContentModel;
using P = NativeReviewPresentation;
using Strings = std::vector<std::string>;

class ReviewContentTest : public ::testing::Test {
 protected:
  void SetUp() override { NativeLocalization::setLanguage("en-US"); }
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
};

Content content(std::string_view json, std::optional<std::string_view> fallback = std::nullopt) {
  std::optional<P> other;
  if (fallback) other = P{parseJSON(*fallback)};
  return Content(P{parseJSON(json)}, std::move(other));
}

Strings metricIDs(const Content& page) {
  Strings ids;
  for (const auto& metric : page.metrics()) ids.push_back(metric.id);
  return ids;
}

TEST_F(ReviewContentTest, BlocksOfThePage) {
  using F = Content::FirstBlock;
  using B = Content::PeriodBlock;
  struct Case {
    const char* name;
    std::string document;
    std::optional<std::string> fallback;
    F first;
    std::string firstText;
    B period;
    Strings metrics;
    std::optional<std::string> upcomingID;
  } cases[] = {
      {"empty day", R"({"period":"day","ledger":{"yourMs":0,"interests":[{"subject":"a"},{"subject":"b","medium":"game"}]}})",
       std::nullopt, F::empty, "No activity recorded that day", B::none, {}, std::nullopt},
      {"empty day with agent time", R"({"period":"day","ledger":{"yourMs":0,"agentMs":60000},"upcoming":[]})",
       std::nullopt, F::empty, "No activity recorded that day", B::none, {"agent"}, std::nullopt},
      {"empty week with an empty upcoming array", R"({"period":"week","ledger":{"yourMs":0},"upcoming":[]})",
       std::nullopt, F::empty, "No activity recorded this week", B::upcomingColumn, {}, "native-review-upcoming-week"},
      {"empty week without upcoming", R"({"period":"week","ledger":{"yourMs":0}})", std::nullopt, F::empty,
       "No activity recorded this week", B::none, {}, std::nullopt},
      {"empty week beside this week", R"({"period":"week","ledger":{"yourMs":0}})",
       R"({"period":"week","upcoming":[{"logicalDay":"2025-06-05","items":[{"kind":"told","title":"x"}]}]})", F::empty,
       "No activity recorded this week", B::upcomingColumn, {}, std::nullopt},
      {"upcoming only", R"({"period":"day","ledger":{"yourMs":0},"upcoming":[{"logicalDay":"2025-06-02","items":[{"kind":"told","title":"x"}]}]})",
       std::nullopt, F::upcomingOnly, "No activity recorded yet today", B::none, {}, "native-review-upcoming-day"},
      {"half a millisecond", R"({"period":"day","ledger":{"yourMs":0.5}})", std::nullopt, F::none, "", B::dayActivity,
       {"your", "groups", "longest", "span"}, std::nullopt},
      {"negative time", R"({"period":"day","ledger":{"yourMs":-1}})", std::nullopt, F::empty,
       "No activity recorded that day", B::none, {}, std::nullopt},
      {"missing period reads as a day", R"({"ledger":{"yourMs":10}})", std::nullopt, F::none, "", B::dayActivity,
       {"your", "groups", "longest", "span"}, std::nullopt},
      {"week with activity", R"({"period":"week","ledger":{"yourMs":10,"agentMs":5}})", std::nullopt, F::none, "",
       B::weekActivity, {"your", "days", "groups", "longest", "start", "agent"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Content page = content(c.document, c.fallback);
    EXPECT_EQ(page.firstBlock(), c.first) << c.name;
    EXPECT_EQ(c.first == F::empty ? page.emptyTitle() : page.upcomingOnlyLine(), c.firstText) << c.name;
    EXPECT_EQ(page.periodBlock(), c.period) << c.name;
    EXPECT_EQ(metricIDs(page), c.metrics) << c.name;
    EXPECT_EQ(page.upcoming() ? std::optional(page.upcoming()->identifier) : std::nullopt, c.upcomingID) << c.name;
  }
  EXPECT_EQ(content(cases[0].document).emptyDetail(), "Watched a · Played b");
  const Content beside = content(cases[4].document, cases[4].fallback);
  ASSERT_TRUE(beside.fallbackUpcoming());
  EXPECT_EQ(beside.fallbackUpcoming()->title, "Coming up this week");
  EXPECT_EQ(beside.fallbackUpcoming()->identifier, "native-review-upcoming-week");
  EXPECT_EQ(content(cases[2].document).upcoming()->emptyLine, "Nothing else scheduled this week");
}

TEST_F(ReviewContentTest, UpcomingPanelLimits) {
  const std::string items = R"([{"kind":"calendar","title":"1"},{"kind":"calendar","title":"2"},
    {"kind":"calendar","title":"3"},{"kind":"calendar","title":"4"},{"kind":"calendar","title":"5"},
    {"kind":"calendar","title":"6"},{"kind":"calendar","title":"7"}])";
  const std::string upcoming = R"("upcoming":[{"logicalDay":"2025-06-03","items":)" + items +
                               R"(},{"logicalDay":"2025-06-04","items":[]}])";
  const auto day = Content::upcomingPanel(P{parseJSON(R"({"period":"day",)" + upcoming + "}")}, std::nullopt);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->title, "Still today");
  EXPECT_EQ(day->days.at(0).items.size(), 5u);
  EXPECT_FALSE(day->days.at(0).heading);
  EXPECT_EQ(day->more, "2 more");
  const auto week = Content::upcomingPanel(P{parseJSON(R"({"period":"week",)" + upcoming + "}")}, std::nullopt);
  ASSERT_TRUE(week);
  EXPECT_EQ(week->title, "Coming up");
  ASSERT_EQ(week->days.size(), 1u);
  EXPECT_EQ(week->days[0].heading, "Tue, Jun 3");
  EXPECT_EQ(week->days[0].items.size(), 7u);
  EXPECT_FALSE(week->more);
  EXPECT_FALSE(Content::upcomingPanel(P{parseJSON(R"({"period":"day","upcoming":[]})")}, std::nullopt));
  EXPECT_FALSE(Content::upcomingPanel(P{parseJSON(R"({"period":"week","upcoming":{}})")}, std::nullopt));
}

TEST_F(ReviewContentTest, AxisLabels) {
  EXPECT_EQ(Content::axis({8, 12}), (Strings{"08", "", "10", ""}));
  EXPECT_EQ(Content::axis({22, 26}), (Strings{"22", "", "00", ""}));
}

// A day in UTC whose window is 24 to 28: a matter of tag "a", one of
// another tag, and time of no matter.
constexpr char timelineDay[] = R"({"period":"day","timeZone":"UTC",
  "matters":[{"id":"m1","name":"One","tag":"a"},{"id":"m2","name":"Two","tag":"b"}],
  "ledger":{"yourMs":7200000,"logicalDay":"2025-06-02",
    "hours":[{"hour":26,"yourMs":1},{"hour":27,"yourMs":1}],
    "matters":[
      {"matterId":"m1","yourMs":3600000,"segments":[
        {"startAt":1748917800000,"endAt":1748919600000},
        {"startAt":1748912400000,"endAt":1748912410000},
        {"startAt":1748840400000,"endAt":1748844000000},
        {"startAt":1748926800000,"endAt":1748930400000},
        {"startAt":"soon","endAt":1e300}]},
      {"matterId":null,"yourMs":1800000,"segments":[{"startAt":1748917800000,"endAt":1748919600000}]}]}})";

TEST_F(ReviewContentTest, TimelineSegmentsOnTheirTrack) {
  const Content page = content(timelineDay);
  EXPECT_EQ(page.hours(), (P::HourRange{24, 28}));
  ASSERT_EQ(page.timeline().size(), 2u);
  const auto& row = page.timeline()[0];
  EXPECT_EQ(row.accessibleName, "a 1h 0m");
  ASSERT_EQ(row.segments.size(), 5u);
  struct Case {
    const char* name;
    Content::Span span;
  } cases[] = {
      {"02:30 to 03:00 the next day", {500, 100}},
      {"ten seconds", {200, 1}},
      {"before the window: a sliver at the start", {0, 1}},
      {"after the window: nothing left", {800, 0}},
      {"unreadable instants: a sliver at the start", {0, 1}},
  };
  for (std::size_t i = 0; i < row.segments.size(); ++i) {
    EXPECT_EQ(Content::place(row.segments[i], 800), cases[i].span) << cases[i].name;
  }
  EXPECT_EQ(row.segments[0].help, "One · 1h 0m");
  EXPECT_EQ(row.segments[0].color.paletteIndex, page.color(P::Tag::named("a")).paletteIndex);
  // Time of no matter is secondary at 0.55 (its shade is full).
  EXPECT_EQ(page.timeline()[1].segments[0].color, (Content::Color{-1, 0.55}));
  EXPECT_DOUBLE_EQ(Content::matterShade(JSONValue()), 1.0);
}

TEST_F(ReviewContentTest, FoldedGroupsKeepTheirMattersHues) {
  std::string catalog, ledger;
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    catalog += std::string(i ? "," : "") + R"({"id":"m)" + n + R"(","name":"M)" + n + R"(","tag":"t)" + n +
               R"(","tagColor":)" + n + "}";
    ledger += std::string(i ? "," : "") + R"({"matterId":"m)" + n + R"(","yourMs":)" + std::to_string(1000 * (9 - i)) +
              R"(,"segments":[{"startAt":0,"endAt":0}]})";
  }
  const Content page = content(R"({"period":"day","timeZone":"UTC","matters":[)" + catalog +
                               R"(],"ledger":{"yourMs":50000,"matters":[)" + ledger + "]}}");
  ASSERT_EQ(page.timeline().size(), 7u);
  EXPECT_EQ(page.timeline()[6].id, "other");
  ASSERT_EQ(page.timeline()[6].segments.size(), 2u);
  EXPECT_EQ(page.timeline()[6].segments[0].color.paletteIndex, 6);
  EXPECT_EQ(page.timeline()[6].segments[1].color.paletteIndex, 7);
  EXPECT_EQ(page.groups()[6].color, (Content::Color{-1, 0.55}));
}

TEST_F(ReviewContentTest, HeatCells) {
  const Content page = content(R"({"period":"week","timeZone":"UTC",
    "matters":[{"id":"m1","name":"One","tag":"a"}],
    "ledger":{"yourMs":5400000,"days":[
      {"logicalDay":"2025-06-02","yourMs":1,"hours":[
        {"hour":9,"yourMs":1800000,"matters":[{"matterId":"m1","yourMs":1800000}]},
        {"hour":25,"yourMs":3600000,"matters":[{"matterId":"m1","yourMs":3600000}]},
        {"hour":10,"yourMs":1800000,"matters":[{"matterId":null,"yourMs":0}]}]},
      {"logicalDay":"2025-06-04","yourMs":0,"hours":[]}]}})");
  EXPECT_EQ(page.hours(), (P::HourRange{8, 26}));
  ASSERT_EQ(page.heatmap().size(), 2u);
  EXPECT_EQ(page.heatmap()[0].label, "Mon");
  EXPECT_EQ(page.heatmap()[1].label, "Wed");
  const auto& cells = page.heatmap()[0].cells;
  ASSERT_EQ(cells.size(), 18u);
  EXPECT_DOUBLE_EQ(cells[1].opacity, 0.5);  // 09:00, half used
  EXPECT_EQ(cells[1].help, "09:00 · a · 30 min");
  EXPECT_EQ(cells[17].help, "01:00 · a · 1h 0m");
  EXPECT_DOUBLE_EQ(cells[17].opacity, 1.0);
  // Time without a matter: no overlay, an empty name between the separators.
  EXPECT_FALSE(cells[2].dominant);
  EXPECT_DOUBLE_EQ(cells[2].opacity, 0);
  EXPECT_EQ(cells[2].help, "10:00 ·  · 30 min");
}

TEST_F(ReviewContentTest, MatterTables) {
  const Content week = content(R"({"period":"week","timeZone":"UTC",
    "matters":[{"id":"m1","name":"One","tag":"a","project":{"name":"Proj"},"status":"done","completedAt":1748840400000},
               {"id":"m2","name":"Two","tag":"a"}],
    "ledger":{"yourMs":0.5,"contexts":{"work":60000},"matters":[
      {"matterId":"m1","yourMs":21600000,"dailyMs":[10800000,0,21600000]},
      {"matterId":"m2","yourMs":0.2,"dailyMs":[1]},
      {"matterId":null,"yourMs":600000,"dailyMs":[]}]},
    "previous":{"recordedDays":1,"matters":[{"matterId":"m2","yourMs":0.2},{"matterId":null,"yourMs":300000},
                                             {"matterId":"m1","yourMs":21000000}]}})");
  EXPECT_EQ(week.tableHeader(), (Strings{"Work items", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "This week",
                                         "vs last week", "Current status"}));
  ASSERT_EQ(week.table().size(), 2u);
  EXPECT_EQ(week.table()[0].header, "a · 6h 0m · 10 min more");
  const auto& one = week.table()[0].rows[0];
  EXPECT_EQ(one.project, "Proj");
  EXPECT_EQ(one.dayBarHeights, (std::vector<double>{16, 1, 32}));
  EXPECT_DOUBLE_EQ(one.share, 1.0);  // a ledger total below 1 ms divides by 1
  EXPECT_EQ(one.percent, "2160000000%");
  EXPECT_EQ(one.status, "Completed · 2025-06-02");
  EXPECT_EQ(week.table()[0].rows[1].change, "Same as before");
  const auto& unassigned = week.table()[1];
  EXPECT_FALSE(unassigned.header);
  EXPECT_EQ(unassigned.rows[0].name, "Unassigned records");
  EXPECT_FALSE(unassigned.rows[0].status);
  EXPECT_EQ(unassigned.rows[0].change, "5 min more");

  const Content day = content(R"({"period":"day","timeZone":"UTC",
    "matters":[{"id":"m1","name":"One","checkpoints":[{"logicalDay":"2025-06-02","checkpoint":"draft"}]}],
    "ledger":{"yourMs":7200000,"logicalDay":"2025-06-02","completedMatterIds":["m1"],
              "matters":[{"matterId":"m1","yourMs":3600000},{"matterId":null,"yourMs":3600000}]}})");
  EXPECT_TRUE(day.tableHeader().empty());
  EXPECT_TRUE(day.table()[0].rows[0].completed);
  EXPECT_EQ(day.table()[0].rows[0].checkpoint, "draft");
  EXPECT_FALSE(day.table()[1].rows[0].completed);
  EXPECT_EQ(day.table()[1].rows[0].checkpoint, "");
  ASSERT_EQ(day.contexts().size(), 4u);
  EXPECT_EQ(day.contexts()[0].label, "Work");
  EXPECT_EQ(day.contexts()[3].time, "0 min");  // a missing context
  EXPECT_EQ(day.lines().front(), "0 chats with her · 0 times she spoke first");
}

}  // namespace
}  // namespace kw
