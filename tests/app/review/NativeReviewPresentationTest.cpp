#include "app/review/NativeReviewPresentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/calendar/Calendar.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"

namespace kw {
namespace {

using P = NativeReviewPresentation;

class ReviewPresentationTest : public ::testing::Test {
 protected:
  void TearDown() override { NativeLocalization::setLanguage("zh-CN"); }
};

P doc(std::string_view json) { return P{parseJSON(json)}; }

std::vector<std::string> ids(const std::vector<P::Row>& rows) {
  std::vector<std::string> result;
  for (const auto& row : rows) result.push_back(row.id);
  return result;
}

std::vector<std::string> groupIDs(const std::vector<P::TagGroup>& groups) {
  std::vector<std::string> result;
  for (const auto& group : groups) result.push_back(group.id());
  return result;
}

TEST_F(ReviewPresentationTest, LogicalDayBeginsAtFourInTheGivenZone) {
  struct Case {
    double ms;
    const char* zone;
    const char* key;
  } cases[] = {
      {1748894399000, "Asia/Shanghai", "2025-06-02"},     // 03:59:59 on 3 June
      {1748894400000, "Asia/Shanghai", "2025-06-03"},     // 04:00:00
      {1748894400000, "America/New_York", "2025-06-02"},  // the same instant at 16:00
      {1751299200000, "Asia/Shanghai", "2025-06-30"},     // 00:00 on 1 July
      // New York springs forward on 9 March: 03:30 is still night.
      {1741505400000, "America/New_York", "2025-03-08"},
      {1741507200000, "America/New_York", "2025-03-09"},
      // 02:30 on 10 March stepped back lands on the hour that does not exist.
      {1741588200000, "America/New_York", "2025-03-09"},
      // 01:30 the second time on the night the clocks fall back.
      {1762065000000, "America/New_York", "2025-11-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(P::logicalDay(c.ms, c.zone), c.key) << c.ms << " " << c.zone;
}

TEST_F(ReviewPresentationTest, DayKeyArithmetic) {
  struct Case {
    std::string day;
    std::string start;
    std::string next;
  } cases[] = {
      {"2025-06-02", "2025-06-02", "2025-06-03"},  // Monday
      {"2025-06-08", "2025-06-02", "2025-06-09"},  // Sunday
      {"2025-06-07", "2025-06-02", "2025-06-08"},  // Saturday
      {"2025-01-01", "2024-12-30", "2025-01-02"},  // across the year end
      {"2024-02-28", "2024-02-26", "2024-02-29"},
      {"someday", "someday", "someday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(P::weekStart(c.day), c.start) << c.day;
    EXPECT_EQ(P::shifted(c.day, 1), c.next) << c.day;
  }
  EXPECT_EQ(P::shifted("2025-01-06", -7), "2024-12-30");
}

TEST_F(ReviewPresentationTest, TextsInEachLanguage) {
  struct Case {
    const char* language;
    std::string dayTitle;
    std::string sameMonth;
    std::string acrossMonths;
    std::string duration;
  } cases[] = {
      {"en-US", "Mon, Jun 2", "Jun 2 \u2013 8", "Jun 30 \u2013 Jul 6", "1h 30m"},
      {"zh-CN", "6月2日 周一", "6月2日 \u2013 8日", "6月30日 \u2013 7月6日", "1 小时 30 分钟"},
      {"ja-JP", "6月2日（月）", "6月2日 \u2013 8日", "6月30日 \u2013 7月6日", "1時間30分"},
  };
  for (const Case& c : cases) {
    NativeLocalization::setLanguage(c.language);
    EXPECT_EQ(P::dayTitle("2025-06-02"), c.dayTitle) << c.language;
    EXPECT_EQ(P::weekRange("2025-06-05"), c.sameMonth) << c.language;
    EXPECT_EQ(P::weekRange("2025-07-06"), c.acrossMonths) << c.language;
    EXPECT_EQ(P::duration(90 * 60000 + 30000), c.duration) << c.language;
  }
  NativeLocalization::setLanguage("ja-JP");
  EXPECT_EQ(P::weekday("2025-06-02"), "月曜日");
  // A text that is no day key stands unchanged inside the titles.
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(P::dayTitle("bad"), "bad, bad");
}

TEST_F(ReviewPresentationTest, DurationsClocksAndChanges) {
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(P::duration(59999), "0 min");
  EXPECT_EQ(P::duration(-5), "0 min");
  EXPECT_EQ(P::duration(3600000), "1h 0m");
  // Too large saturates instead of overflowing.
  EXPECT_EQ(P::duration(1e300), "153722867280912930h 7m");
  EXPECT_EQ(P::minuteClock(1439), "23:59");
  EXPECT_EQ(P::minuteClock(1530), "01:30");
  EXPECT_EQ(P::minuteClock(59.5), "01:00");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(P::delta(5, 5, false), "与上期相同");
  EXPECT_EQ(P::delta(3, 5, false), "少 2");
  EXPECT_EQ(P::delta(7200000, 3600000, true), "多 1 小时 0 分钟");
}

// Catalog: tags a, b (coloured 6 by its second matter), c to h, and one
// matter with an empty tag.
constexpr char weekDocument[] = R"({
  "period": "week", "timeZone": "Asia/Shanghai",
  "matters": [
    {"id": "a1", "name": "Alpha", "tag": "a"}, {"id": "a2", "name": "Alpha two", "tag": "a"},
    {"id": "b1", "name": "Beta", "tag": "b"}, {"id": "b2", "name": "Beta two", "tag": "b", "tagColor": 6},
    {"id": "c1", "name": "C", "tag": "c"}, {"id": "d1", "name": "D", "tag": "d"},
    {"id": "e1", "name": "E", "tag": "e"}, {"id": "f1", "name": "F", "tag": "f"},
    {"id": "g1", "name": "G", "tag": "g"}, {"id": "h1", "name": "H", "tag": "h"},
    {"id": "x1", "name": "Blank tag", "tag": ""}
  ],
  "ledger": {"matters": [
    {"matterId": null, "yourMs": 50},
    {"matterId": "b1", "yourMs": 100}, {"matterId": "a2", "yourMs": 300}, {"matterId": "a1", "yourMs": 300},
    {"matterId": "c1", "yourMs": 90}, {"matterId": "d1", "yourMs": 80}, {"matterId": "e1", "yourMs": 70},
    {"matterId": "f1", "yourMs": 60}, {"matterId": "g1", "yourMs": 40}, {"matterId": "h1", "yourMs": 30},
    {"matterId": "x1", "yourMs": 200}, {"matterId": "gone", "yourMs": 1, "dailyMs": [5, "x", 9]},
    {"matterId": null, "yourMs": 999}
  ]},
  "previous": {"matters": [{"matterId": "a1", "yourMs": 40}, {"matterId": "a2", "yourMs": 2},
                           {"matterId": null, "yourMs": 7}, {"matterId": "x1", "yourMs": 3}]}
})";

TEST_F(ReviewPresentationTest, RowsGroupsAndTimelineFold) {
  const P week = doc(weekDocument);
  // Equal times keep the document's order; the first unassigned entry comes last.
  EXPECT_EQ(ids(week.rows()), (std::vector<std::string>{"matter:a2", "matter:a1", "matter:x1", "matter:b1",
                                                         "matter:c1", "matter:d1", "matter:e1", "matter:f1",
                                                         "matter:g1", "matter:h1", "matter:gone",
                                                         "matter:unassigned"}));
  EXPECT_EQ(week.rows().back().yourMs, 50);
  EXPECT_EQ(week.rows()[10].name, "未分类");
  EXPECT_EQ(week.rows()[10].dailyMs, (std::vector<double>{5, 0, 9}));
  EXPECT_EQ(week.maxDailyMs(), 9);
  EXPECT_EQ(week.touchedCount(), 11);

  const auto groups = week.tagGroups();
  // The empty tag and the missing matter both group as ungrouped (201 ms).
  EXPECT_EQ(groupIDs(groups), (std::vector<std::string>{"tag:a", "ungrouped", "tag:b", "tag:c", "tag:d", "tag:e",
                                                         "tag:f", "tag:g", "tag:h", "unassigned"}));
  // Within a group equal times go by row id.
  EXPECT_EQ(ids(groups[0].rows), (std::vector<std::string>{"matter:a1", "matter:a2"}));
  EXPECT_EQ(groups[0].previousMs, 42);
  EXPECT_EQ(groups[1].previousMs, 3);
  EXPECT_EQ(groups.back().previousMs, 7);

  const auto timeline = week.timelineGroups();
  EXPECT_EQ(groupIDs(timeline),
            (std::vector<std::string>{"tag:a", "ungrouped", "tag:b", "tag:c", "tag:d", "tag:e", "other", "unassigned"}));
  EXPECT_EQ(ids(timeline[6].rows), (std::vector<std::string>{"matter:f1", "matter:g1", "matter:h1"}));
  EXPECT_EQ(timeline[6].previousMs, 0);

  EXPECT_EQ(week.colorIndex(P::Tag::named("b")), 6);
  EXPECT_EQ(week.colorIndex(P::Tag::named("abc")), 3);
  EXPECT_EQ(week.colorIndex(P::Tag::ungrouped()), -1);
}

TEST_F(ReviewPresentationTest, DominantTagTakesLargestThenSmallerID) {
  const P week = doc(weekDocument);
  const auto entries = parseJSON(R"([
    {"matters": [{"matterId": "x1", "yourMs": 10}, {"matterId": "b1", "yourMs": 4}]},
    {"matters": [{"matterId": "b2", "yourMs": 6}, {"matterId": null, "yourMs": 0}]}
  ])");
  EXPECT_EQ(week.dominantTag(entries.values()), P::Tag::named("b"));  // ties with ungrouped: "tag:b" < "ungrouped"
  EXPECT_EQ(week.dominantTag(parseJSON(R"([{"matters": [{"matterId": null, "yourMs": 0}]}])").values()), std::nullopt);
}

TEST_F(ReviewPresentationTest, StatusOfARow) {
  struct Case {
    const char* name;
    std::string document;
    std::string entry;
    std::optional<std::string> status;
  } cases[] = {
      {"week done", R"({"period":"week","timeZone":"Asia/Shanghai","matters":[{"id":"m","status":"done","completedAt":1748894400000}]})",
       R"({"matterId":"m","yourMs":1})", "收尾 · 2025-06-03"},
      {"week done without completion, shelved", R"({"period":"week","matters":[{"id":"m","status":"done","shelvedDays":5}]})",
       R"({"matterId":"m","yourMs":1})", "搁置 5 天"},
      {"week shelved beyond 64 bits saturates", R"({"period":"week","matters":[{"id":"m","shelvedDays":9223372036854775808}]})",
       R"({"matterId":"m","yourMs":1})", "搁置 9223372036854775807 天"},
      {"week checkpoint", R"({"period":"week","matters":[{"id":"m","shelvedDays":2,"checkpoint":"draft sent"}]})",
       R"({"matterId":"m","yourMs":1})", "draft sent"},
      {"week paused", R"({"period":"week","matters":[]})", R"({"matterId":"m","yourMs":1})", "停在这"},
      {"no time", R"({"period":"week","matters":[]})", R"({"matterId":"m","yourMs":0})", std::nullopt},
      {"unassigned", R"({"period":"day"})", R"({"matterId":null,"yourMs":5})", std::nullopt},
      {"day all leisure", R"({"period":"day"})", R"({"matterId":"m","yourMs":5,"contexts":{"leisure":5}})", std::nullopt},
      {"day completed", R"({"period":"day","ledger":{"completedMatterIds":["m"]}})",
       R"({"matterId":"m","yourMs":5,"contexts":{"leisure":1}})", "收尾"},
      {"day open", R"({"ledger":{"completedMatterIds":["n"]}})", R"({"matterId":"m","yourMs":5})", "停在这"},
  };
  for (const Case& c : cases) EXPECT_EQ(doc(c.document).status(parseJSON(c.entry)), c.status) << c.name;
}

TEST_F(ReviewPresentationTest, NamesCheckpointsAndDayInWeek) {
  const P day = doc(R"({"period": "day", "ledger": {"logicalDay": "2025-06-03"},
    "matters": [{"id": "m", "name": "Thesis", "checkpoints": [
      {"logicalDay": "2025-06-02", "checkpoint": "old"}, {"logicalDay": "2025-06-03", "checkpoint": "outline"}]}]})");
  EXPECT_EQ(day.name(JSONValue()), "没归到事的记录");
  EXPECT_EQ(day.name(JSONValue("m")), "Thesis");
  EXPECT_EQ(day.name(JSONValue("missing")), "未分类");
  EXPECT_EQ(day.checkpoint(JSONValue("m")), "outline");
  EXPECT_EQ(day.tag(JSONValue("m")), P::Tag::ungrouped());

  const P week = doc(R"({"period": "week", "ledger": {"days": [
    {"logicalDay": "2025-06-02", "yourMs": 5}, {"logicalDay": "2025-06-03", "yourMs": 0},
    {"logicalDay": "2025-06-04", "yourMs": 5}, {"logicalDay": "2025-06-11", "yourMs": 5}]}})");
  EXPECT_EQ(week.dayInWeek("2025-06-05", "2025-06-07"), "2025-06-04");
  const P empty = doc(R"({"period": "week", "ledger": {"days": []}})");
  EXPECT_EQ(empty.dayInWeek("2025-06-02", "2025-06-05"), "2025-06-05");  // today inside the week
  EXPECT_EQ(empty.dayInWeek("2025-06-02", "2025-07-01"), "2025-06-08");  // a past week: its Sunday
}

TEST_F(ReviewPresentationTest, MetricsOfADay) {
  NativeLocalization::setLanguage("en-US");
  struct Case {
    const char* name;
    std::string comparison;
    std::string yourComparison;
  } cases[] = {
      {"two days behind the average", R"({"days": 2, "averageYourMs": 1})", ""},
      {"at the average", R"({"days": 3, "averageYourMs": 7200000})", "At the 28-day daily average"},
      {"above", R"({"days": 28, "averageYourMs": 3300000})", "1h 5m more vs 28-day daily average"},
  };
  for (const Case& c : cases) {
    const P day = doc(std::string(R"({"period": "day", "timeZone": "Asia/Shanghai", "comparison": )") + c.comparison +
                      R"(, "matters": [{"id": "m", "name": "Thesis", "tag": "study"}],
      "ledger": {"yourMs": 7200000, "contexts": {"work": 3600000}, "startAt": 1748827800000,
                 "matters": [{"matterId": "m", "yourMs": 3900000}, {"matterId": null, "yourMs": 10}]}})");
    const auto metrics = day.metrics();
    ASSERT_EQ(metrics.size(), 4u) << c.name;  // no agent time
    EXPECT_EQ(metrics[0], (P::Metric{"your", "Your time", "2h 0m", "Work: 1h 0m", c.yourComparison})) << c.name;
    EXPECT_EQ(metrics[1], (P::Metric{"groups", "1 things", "1 groups", "Most: study 1h 5m", ""}));
    EXPECT_EQ(metrics[2], (P::Metric{"longest", "Longest stretch", "—", "", ""}));
    EXPECT_EQ(metrics[3], (P::Metric{"span", "Start to finish", "09:30–—", "", ""}));
  }
}

TEST_F(ReviewPresentationTest, MetricsOfAWeek) {
  NativeLocalization::setLanguage("en-US");
  const std::string ledger = R"("ledger": {"yourMs": 7200000, "agentMs": 600000, "recordedDays": 2,
      "averageStartMinute": 540, "longest": {"matterId": "m", "yourMs": 3600000},
      "days": [{"logicalDay": "2025-06-02", "yourMs": 1}, {"logicalDay": "2025-06-04", "yourMs": 0},
               {"logicalDay": "2025-06-06", "yourMs": 1}]})";
  const P compared = doc(R"({"period": "week", )" + ledger + R"(, "previous": {"recordedDays": 3, "yourMs": 3600000,
      "agentMs": 600000, "averageStartMinute": 540, "longest": {"yourMs": 7200000}}})");
  const auto metrics = compared.metrics();
  ASSERT_EQ(metrics.size(), 6u);
  EXPECT_EQ(metrics[0].comparison, "1h 0m more");
  EXPECT_EQ(metrics[1], (P::Metric{"days", "Recorded", "2 days", "Mon · Fri", "1 less"}));
  EXPECT_EQ(metrics[2], (P::Metric{"groups", "", "0 groups", "", ""}));
  EXPECT_EQ(metrics[3], (P::Metric{"longest", "Longest stretch", "1h 0m", "", "1h 0m less"}));
  EXPECT_EQ(metrics[4], (P::Metric{"start", "Average start", "09:00", "", "0 min later"}));
  EXPECT_EQ(metrics[5], (P::Metric{"agent", "Agent time", "10 min", "", "Same as before"}));

  // Without recorded days in the previous week nothing compares.
  const P alone = doc(R"({"period": "week", )" + ledger + R"(, "previous": {"recordedDays": 0, "yourMs": 1}})");
  for (const auto& metric : alone.metrics()) EXPECT_EQ(metric.comparison, "") << metric.id;
}

TEST_F(ReviewPresentationTest, HourRange) {
  struct Case {
    const char* name;
    std::string document;
    P::HourRange range;
  } cases[] = {
      {"empty day", R"({"period":"day","ledger":{"hours":[{"hour":10,"yourMs":0}]}})", {8, 12}},
      {"one hour", R"({"period":"day","ledger":{"hours":[{"hour":10,"yourMs":1}]}})", {8, 12}},
      {"early", R"({"period":"day","ledger":{"hours":[{"hour":4,"yourMs":1},{"hour":5,"yourMs":1}]}})", {4, 8}},
      {"after midnight", R"({"period":"day","ledger":{"hours":[{"hour":26,"yourMs":1},{"hour":27.5,"yourMs":1}]}})", {24, 28}},
      {"long day", R"({"period":"day","ledger":{"hours":[{"hour":17,"yourMs":1},{"hour":9,"yourMs":1}]}})", {9, 18}},
      {"huge hour", R"({"period":"day","ledger":{"hours":[{"hour":1e300,"yourMs":1}]}})", {24, 28}},
      {"empty week", R"({"period":"week","ledger":{"days":[]}})", {8, 24}},
      {"week", R"({"period":"week","ledger":{"days":[{"hours":[{"hour":6,"yourMs":1}]},{"hours":[{"hour":26,"yourMs":1}]}]}})", {6, 27}},
  };
  for (const Case& c : cases) EXPECT_EQ(doc(c.document).hours(), c.range) << c.name;
}

TEST_F(ReviewPresentationTest, HourFractionOnTheLogicalDayAxis) {
  // 02:15:36 the next calendar day, in Shanghai and in New York on the
  // night its clocks fall back.
  EXPECT_NEAR(doc(R"({"timeZone":"Asia/Shanghai"})").hourFraction(1748888136000, "2025-06-02"), 26.26, 1e-9);
  EXPECT_NEAR(doc(R"({"timeZone":"America/New_York"})").hourFraction(1762067736000, "2025-11-01"), 26.26, 1e-9);
  EXPECT_NEAR(doc(R"({"timeZone":"Asia/Shanghai"})").hourFraction(1748888136000, "2025-06-03"), 2.26, 1e-9);
}

TEST_F(ReviewPresentationTest, UnknownZoneUsesTheDefaultZone) {
  EXPECT_EQ(doc(R"({"timeZone":"Mars/Olympus"})").zone(), systemTimeZoneIdentifier());
  EXPECT_EQ(doc(R"({"timeZone":7})").zone(), systemTimeZoneIdentifier());
  EXPECT_EQ(doc(R"({"timeZone":"Asia/Tokyo"})").zone(), "Asia/Tokyo");
}

TEST_F(ReviewPresentationTest, RhythmLinesOfAWeek) {
  NativeLocalization::setLanguage("en-US");
  const P week = doc(R"({"period": "week", "matters": [{"id": "a", "name": "A"}, {"id": "b", "name": "B"}],
    "ledger": {"chatCount": 4, "proactiveCount": 1, "rhythm": {
      "peakThreeHours": {"startHour": 22, "yourMs": 5}, "latestEnd": {"logicalDay": "2025-06-04", "minute": 1530},
      "averageSwitches": 2.5, "lateDayCount": 2,
      "lateMatters": [{"matterId": null, "yourMs": 5}, {"matterId": "a", "yourMs": 5}, {"matterId": "b", "yourMs": 0},
                      {"matterId": "zz", "yourMs": 1}, {"matterId": "b", "yourMs": 1}, {"matterId": "a", "yourMs": 1}]}},
    "interests": []})");
  EXPECT_EQ(week.rhythmHighlights(), (std::vector<std::string>{"22:00–01:00: your busiest three hours",
                                                                "Latest finish: Wed 01:30",
                                                                "3 switches per day on average"}));
  EXPECT_EQ(week.lateActivity(), "Active after 21:00 on 2 days, mainly A、Uncategorized、B");
  EXPECT_EQ(week.chatLine(), "4 chats with her · 1 times she spoke first");
  EXPECT_EQ(doc(R"({"period":"week","ledger":{"rhythm":{"lateDayCount":2}}})").lateActivity(), "Active after 21:00 on 2 days");
  EXPECT_EQ(doc(R"({"period":"day","ledger":{"rhythm":{"lateDayCount":2}}})").lateActivity(), std::nullopt);
  EXPECT_EQ(doc(R"({"period":"day","ledger":{"segmentCount":3}})").rhythmHighlights(),
            (std::vector<std::string>{"3 stretches", "0 switches"}));
  EXPECT_EQ(doc(R"({"period":"day","ledger":{"interests":[{"subject":"Zelda","medium":"game"},
      {"subject":"News"},{"subject":"c"},{"subject":"d"}]}})").interests(),
            (std::vector<std::string>{"Played Zelda", "Watched News", "Watched c"}));
}

TEST_F(ReviewPresentationTest, UpcomingItems) {
  NativeLocalization::setLanguage("en-US");
  const std::string days = R"("upcoming": [
    {"logicalDay": "2025-06-03", "items": [
      {"kind": "calendar", "title": "Standup", "startsAt": 1748894400000},
      {"kind": "calendar", "title": "Standup", "startsAt": 1748894400000},
      {"kind": "reminder", "title": "Reminder:  water plants", "startsAt": 1748894400000, "allDay": true},
      {"kind": "stop", "title": "chapter 2", "matterId": "m"},
      {"kind": "told", "title": "提醒：call mum"},
      {"kind": "calendar", "title": "sixth"}, {"kind": "calendar", "title": "seventh"}]},
    {"logicalDay": "2025-06-04", "items": []}])";
  const std::string head = R"({"timeZone": "Asia/Shanghai", "matters": [{"id": "m", "name": "Thesis"}], )";
  const P day = doc(head + R"("period": "day", )" + days + "}");
  const auto upcoming = day.upcomingDays();
  ASSERT_EQ(upcoming.size(), 2u);
  EXPECT_TRUE(upcoming[1].items.empty());  // a day period keeps a day without items
  const auto& items = upcoming[0].items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (P::UpcomingItem{"calendar::1748894400000.0:Standup:1", "04:00", "Standup", "Calendar · With others"}));
  EXPECT_EQ(items[1].id, "calendar::1748894400000.0:Standup:2");
  EXPECT_EQ(items[2], (P::UpcomingItem{"reminder::1748894400000.0:Reminder:  water plants:1", "All day", "water plants",
                                       "She’ll remind you"}));
  EXPECT_EQ(items[3], (P::UpcomingItem{"stop:m:0.0:chapter 2:1", std::nullopt, "Thesis · Left off: chapter 2", std::nullopt}));
  EXPECT_EQ(items[4].title, "call mum");
  EXPECT_EQ(day.upcomingCount(), 7);
  EXPECT_EQ(day.upcomingMore(), "2 more");

  const P week = doc(head + R"("period": "week", )" + days + "}");
  ASSERT_EQ(week.upcomingDays().size(), 1u);  // the empty day is dropped
  EXPECT_EQ(week.upcomingDays()[0].items.size(), 7u);
  EXPECT_EQ(week.upcomingMore(), std::nullopt);
  EXPECT_EQ(P::upcomingDisplayTitle("Reminder: x", "calendar"), "Reminder: x");
}

TEST_F(ReviewPresentationTest, StableHashIsFnv1a) {
  EXPECT_EQ(P::stableHash(""), 14695981039346656037ULL);
  EXPECT_EQ(P::stableHash("abc") & 7, 3u);
}

}  // namespace
}  // namespace kw
