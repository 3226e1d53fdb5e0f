#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/domainwire/NativeReviewWire.h"
#include "tests/backend/domainwire/DomainFixture.h"

namespace kw {
namespace {

using testing::BreakageTable;
using testing::domainFixture;
using testing::expectBreakages;
using testing::failureCode;
using testing::json;
using testing::with;
using testing::without;

// The review's member lists, transcribed from its sections. A day ledger's
// clock members may be null; a week ledger's days are day ledgers.
BreakageTable reviewBreakages(const std::string& fixture) {
  return {.fixture = fixture,
          .validate = NativeReviewWire::validate,
          .code = "invalid_review_response",
          .exactObjects = {"",
                           "matters/*",
                           "matters/*/project",
                           "matters/*/checkpoints/*",
                           "upcoming/*",
                           "upcoming/*/items/*",
                           "ledger",
                           "previous",
                           "comparison",
                           "**/days/*",
                           "**/contexts",
                           "**/interests/*",
                           "**/longest",
                           "**/matters/*",
                           "**/segments/*",
                           "**/hours/*",
                           "**/rhythm",
                           "**/rhythm/peakThreeHours",
                           "**/rhythm/latestEnd",
                           "**/lateMatters/*"},
          .optional = {"matters/*/tag", "matters/*/tagColor"},
          .nullable = {"debrief",
                       "upcoming",
                       "matters/*/project",
                       "matters/*/project/id",
                       "matters/*/completedAt",
                       "matters/*/lastYourTimeAt",
                       "matters/*/shelvedDays",
                       "matters/*/tag",
                       "matters/*/tagColor",
                       "**/longest",
                       "**/longest/matterId",
                       "**/interests/*/id",
                       "**/matters/*/matterId",
                       "**/hours/*/dominantMatterId",
                       "**/lateMatters/*/matterId",
                       "ledger/startAt",
                       "ledger/endAt",
                       "ledger/startMinute",
                       "**/days/*/startAt",
                       "**/days/*/endAt",
                       "**/days/*/startMinute",
                       "**/averageStartMinute",
                       "**/rhythm/peakThreeHours",
                       "**/rhythm/latestEnd",
                       "**/rhythm/averageSwitches"}};
}

TEST(ReviewWire, DayDocumentBreakages) {
  expectBreakages(reviewBreakages("review.day"));
  EXPECT_EQ(failureCode([] { NativeReviewWire::validate(domainFixture("review.dayMinimal")); }), "");
}

// Three levels of ledger (the week's, its seven days, the previous week's
// and its seven days) are each checked completely.
TEST(ReviewWire, WeekDocumentBreakages) {
  BreakageTable table = reviewBreakages("review.week");
  // Whatever is not the word "week" makes a day document, whose member list
  // then lacks its comparison.
  table.overrides = {{"period", "wrongKind", "invalid_domain_response"}, {"period", "null", "invalid_domain_response"}};
  expectBreakages(table);
}

TEST(ReviewWire, Edges) {
  const JSONValue day = domainFixture("review.day");
  const JSONValue week = domainFixture("review.week");
  testing::expectEdges(
      NativeReviewWire::validate,
      {
          {"day document with previous", with(without(day, "comparison"), "previous", *week.find("previous")),
           "invalid_domain_response"},
          {"week document with comparison", with(week, "comparison", *day.find("comparison")),
           "invalid_domain_response"},
          {"period neither day nor week", with(day, "period", "month"), "invalid_review_response"},
          {"matter entry with a stray member", with(day, "matters/0/colour", 1), "invalid_domain_response"},
          {"matter without tag and colour", without(without(day, "matters/0/tag"), "matters/0/tagColor"), ""},
          {"tag colour 7", with(day, "matters/0/tagColor", 7), ""},
          {"tag colour 8", with(day, "matters/0/tagColor", 8), "invalid_review_response"},
          {"tag colour -1", with(day, "matters/0/tagColor", -1), "invalid_review_response"},
          {"tag colour 2.5", with(day, "matters/0/tagColor", 2.5), "invalid_review_response"},
          {"matter id null", with(day, "matters/0/id", JSONValue()), "invalid_review_response"},
          {"project id null", with(day, "matters/0/project/id", JSONValue()), ""},
          {"interest id null", with(day, "ledger/interests/0/id", JSONValue()), ""},
          {"completed matter id null", with(day, "ledger/completedMatterIds/0", JSONValue()),
           "invalid_review_response"},
          {"id of 160 units", with(day, "matters/0/id", std::string(160, 'm')), ""},
          {"id of 161 units", with(day, "matters/0/id", std::string(161, 'm')), "invalid_review_response"},
          {"empty id", with(day, "matters/0/id", ""), "invalid_review_response"},
          {"id with any characters", with(day, "matters/0/id", "m 1\t/\u00e9"), ""},
          {"stop item at a time", with(day, "upcoming/0/items/1/startsAt", 0), "invalid_review_response"},
          {"stop item all day", with(day, "upcoming/0/items/1/allDay", true), "invalid_review_response"},
          {"stop item without its matter", with(day, "upcoming/0/items/1/matterId", JSONValue()),
           "invalid_review_response"},
          {"told item with a matter",
           with(with(day, "upcoming/0/items/0/kind", "told"), "upcoming/0/items/0/matterId", "m"),
           "invalid_review_response"},
          {"reminder item", with(day, "upcoming/0/items/0/kind", "reminder"), ""},
          {"item of another kind", with(day, "upcoming/0/items/0/kind", "deadline"), "invalid_review_response"},
          {"no upcoming days", with(day, "upcoming", JSONValue()), ""},
          {"hour 3", with(day, "ledger/hours/0/hour", 3), "invalid_review_response"},
          {"hour 4", with(day, "ledger/hours/0/hour", 4), ""},
          {"hour 27", with(day, "ledger/hours/0/hour", 27), ""},
          {"hour 28", with(day, "ledger/hours/0/hour", 28), "invalid_review_response"},
          {"hour ending as it starts",
           with(day, "ledger/hours/0/endAt", *day.find("ledger")->find("hours")->values()[0].find("startAt")), ""},
          {"hour ending before it starts",
           with(day, "ledger/hours/0/endAt",
                *day.find("ledger")->find("hours")->values()[0].find("startAt")->number() - 1),
           "invalid_review_response"},
          {"day clock members independent", with(day, "ledger/endAt", 0), ""},
          {"week of 6 days",
           with(week, "ledger/days", JSONValue(JSONValue::Array(6, week.find("ledger")->list("days")[0]))),
           "invalid_review_response"},
          {"week of 8 days",
           with(week, "previous/days", JSONValue(JSONValue::Array(8, week.find("ledger")->list("days")[0]))),
           "invalid_review_response"},
          {"daily times of 6 days", with(week, "ledger/matters/0/dailyMs", json("[1,2,3,4,5,6]")),
           "invalid_review_response"},
          {"week matter with segments", with(week, "ledger/matters/0/segments", json("[]")), "invalid_domain_response"},
          {"revision 1.5", with(day, "revision", 1.5), "invalid_review_response"},
          {"revision -1", with(day, "revision", -1), "invalid_review_response"},
          {"generation with a dot", with(day, "generation", "gen.1"), "invalid_review_response"},
          {"time zone Europe/Berlin", with(day, "timeZone", "Europe/Berlin"), ""},
          {"empty time zone", with(day, "timeZone", ""), "invalid_review_response"},
          {"unknown time zone", with(day, "timeZone", "Europe/Atlantis"), "invalid_review_response"},
          {"debrief absent", without(day, "debrief"), "invalid_domain_response"},
          {"debrief null", with(day, "debrief", JSONValue()), ""},
          {"checkpoint day that does not exist", with(day, "matters/0/checkpoints/0/logicalDay", "2023-02-29"),
           "invalid_review_response"},
          {"comparison day with a trailing space", with(day, "comparison/toDay", "2024-04-30 "),
           "invalid_review_response"},
          {"a fault in the previous week's third day", with(week, "previous/days/2/hours/0/hour", 2),
           "invalid_review_response"},
      });
}

TEST(ReviewWire, ReviewDayIsTheDayRule) {
  for (const char* accepted : {"2024-02-29", "2024-12-31"}) EXPECT_TRUE(NativeReviewWire::day(accepted)) << accepted;
  for (const char* refused : {"2023-02-29", "2024-2-29", "2024-02-29 ", "2024-13-01", ""})
    EXPECT_FALSE(NativeReviewWire::day(refused)) << refused;
}

}  // namespace
}  // namespace kw
