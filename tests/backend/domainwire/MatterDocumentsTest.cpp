#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/domainwire/MatterDocuments.h"
#include "tests/backend/domainwire/DomainFixture.h"

namespace kw {
namespace {

using namespace NativeDomainWire;
using testing::domainFixture;
using testing::expectBreakages;
using testing::failureCode;
using testing::json;
using testing::with;
using testing::without;

TEST(MatterDocuments, Breakages) {
  expectBreakages({.fixture = "matterDays.full",
                   .validate = matterDays,
                   .code = "invalid_activity_response",
                   .optional = {"days/*/presentation", "days/*/justSeen"},
                   .nullable = {"nextCursor", "days/*/matters/*/completedAt", "**/things/*/mainTag",
                                "**/things/*/blockerTag", "**/things/*/timeTag", "**/justSeen/*/matterId"}});
  expectBreakages(
      {.fixture = "matters.full",
       .validate = matters,
       .code = "invalid_activity_response",
       .optional = {"analysisHealth", "distribution/yesterdayTotalMinutes", "**/lines/*/scope", "**/lines/*/worklineId",
                    "**/lines/*/lifecycle", "**/lines/*/inactiveDays", "**/lines/*/yesterdayMinutes",
                    "**/lines/*/yesterdayRecords", "**/sourceDeviceId", "**/sourceBatchId", "**/sourceId"},
       .nullable = {"analysisHealth/reason", "analysisHealth/failingSince", "**/lines/*/worklineId"}});
  expectBreakages({.fixture = "relationship.full",
                   .validate = relationship,
                   .code = "invalid_relationship",
                   .exactObjects = {"", "items/*", "items/*/previous", "items/*/next", "curve/*"},
                   .nullable = {"nextCursor"}});
  expectBreakages({.fixture = "characterHistory.full",
                   .validate = characterHistory,
                   .code = "invalid_character_history",
                   .optional = {"items/*/cause"},
                   .nullable = {"nextCursor"}});
  for (const char* minimal :
       {"matterDays.minimal", "matters.minimal", "relationship.minimal", "characterHistory.minimal"}) {
    const JSONValue value = domainFixture(minimal);
    const std::string name = minimal;
    void (*validator)(const JSONValue&) = name.starts_with("matterDays")     ? matterDays
                                          : name.starts_with("matters")      ? matters
                                          : name.starts_with("relationship") ? relationship
                                                                             : characterHistory;
    EXPECT_EQ(failureCode([&] { validator(value); }), "") << minimal;
  }
}

TEST(MatterDocuments, BondStageBreakagesAndEdges) {
  const JSONValue stage = json(R"({"previousBond":0,"nextBond":100,"enteredStage":"familiar"})");
  expectBreakages({.fixture = "bond stage",
                   .document = stage,
                   .validate = bondStagePlayback,
                   .code = "invalid_bond_stage",
                   .exactObjects = {""}});
  constexpr const char* refused = "invalid_bond_stage";
  testing::expectEdges(bondStagePlayback, {
                                              {"panic entered", with(stage, "enteredStage", "panic"), refused},
                                              {"tsundere entered", with(stage, "enteredStage", "tsundere"), ""},
                                              {"a stage number", with(stage, "enteredStage", 1), refused},
                                              {"bond below 0", with(stage, "previousBond", -0.5), refused},
                                              {"bond above 100", with(stage, "nextBond", 100.5), refused},
                                              {"bond as text", with(stage, "nextBond", "50"), refused},
                                              {"a fourth member", with(stage, "extra", 1), "invalid_domain_response"},
                                              {"no next bond", without(stage, "nextBond"), "invalid_domain_response"},
                                              {"null", JSONValue(), "invalid_domain_response"},
                                          });
}

JSONValue copies(const JSONValue& item, std::size_t count) { return JSONValue(JSONValue::Array(count, item)); }

TEST(MatterDocuments, MatterDayEdges) {
  const JSONValue days = domainFixture("matterDays.full");
  const JSONValue day = days.list("days")[0];
  constexpr const char* refused = "invalid_activity_response";
  testing::expectEdges(
      matterDays,
      {
          {"7 days", with(days, "days", copies(day, 7)), ""},
          {"8 days", with(days, "days", copies(day, 8)), refused},
          {"time zone of 100 units", with(days, "timeZone", std::string(100, 'z')), ""},
          {"time zone of 101 units", with(days, "timeZone", std::string(101, 'z')), refused},
          {"empty time zone", with(days, "timeZone", ""), refused},
          {"cursor of cursor characters", with(days, "nextCursor", "Ab-9_z"), ""},
          {"empty cursor", with(days, "nextCursor", ""), refused},
          {"cursor with =", with(days, "nextCursor", "abc="), refused},
          {"cursor of 2049 characters", with(days, "nextCursor", std::string(2049, 'c')), refused},
          {"paused 3 days", with(days, "days/0/presentation/things/0/timeTag", json(R"({"kind":"paused","days":3})")),
           ""},
          {"paused 1 day", with(days, "days/0/presentation/things/0/timeTag", json(R"({"kind":"paused","days":1})")),
           refused},
          {"continued", with(days, "days/0/presentation/things/0/timeTag", json(R"({"kind":"continued"})")), ""},
          {"logical day that does not exist", with(days, "days/0/logicalDay", "2023-02-29"), refused},
          {"negative completion time", with(days, "days/0/matters/0/completedAt", -1), refused},
          {"matter id with a tab", with(days, "days/0/matters/0/id", "m\t1"), refused},
          {"work tag outside the list", with(days, "days/0/presentation/things/0/workTags/0", "gaming"), refused},
      });
  const JSONValue status = domainFixture("matters.full");
  EXPECT_EQ(failureCode([&] { matters(without(status, "analysisHealth")); }), "");
  EXPECT_EQ(failureCode([&] { matters(without(status, "analysisHealth/failedBatches")); }),
            "invalid_activity_response");
}

TEST(MatterDocuments, RelationshipEdges) {
  const JSONValue answer = domainFixture("relationship.full");
  const JSONValue point = answer.list("curve")[0];
  testing::expectEdges(
      relationship,
      {
          {"extra top-level member", with(answer, "items2", json("[]")), "invalid_domain_response"},
          {"366 curve points", with(answer, "curve", copies(point, 366)), ""},
          {"367 curve points", with(answer, "curve", copies(point, 367)), "invalid_relationship"},
          {"101 items", with(answer, "items", copies(answer.list("items")[0], 101)), "invalid_relationship"},
          {"x of -50", with(answer, "items/0/previous/x", -50), ""},
          {"y of 50", with(answer, "items/0/next/y", 50), ""},
          {"x of -50.5", with(answer, "items/0/previous/x", -50.5), "invalid_relationship"},
          {"bond of 100", with(answer, "items/0/next/bond", 100), ""},
          {"bond of 100.5", with(answer, "items/0/next/bond", 100.5), "invalid_relationship"},
          {"endpoint with an extra member", with(answer, "items/0/next/z", 0), "invalid_domain_response"},
          {"mood of 80 units", with(answer, "items/0/mood", std::string(80, 'm')), ""},
          {"mood of 81 units", with(answer, "items/0/mood", std::string(81, 'm')), "invalid_relationship"},
          {"empty mood", with(answer, "items/0/mood", ""), "invalid_relationship"},
          {"curve day that does not exist", with(answer, "curve/0/day", "2024-02-30"), ""},
          {"curve day with a final line break", with(answer, "curve/0/day", "2024-02-03\n"), ""},
          {"curve day with two line breaks", with(answer, "curve/0/day", "2024-02-03\n\n"), "invalid_relationship"},
          {"curve day of other digits", with(answer, "curve/0/day", "\u0662\u0660\u0662\u0664-02-03"), ""},
          {"curve day of one-digit month", with(answer, "curve/0/day", "2024-2-3"), "invalid_relationship"},
          {"only panic crossed", with(answer, "curve/0/crossedStages", json(R"(["panic"])")), ""},
          {"six stages crossed",
           with(answer, "curve/0/crossedStages",
                json(R"(["panic","distant","familiar","dependent","tsundere","panic"])")),
           "invalid_relationship"},
          {"an unknown stage", with(answer, "curve/0/crossedStages", json(R"(["friendly"])")), "invalid_relationship"},
          {"item id of 129 characters", with(answer, "items/0/id", std::string(129, 'i')), "invalid_relationship"},
      });
}

JSONValue distinctItems(const JSONValue& item, int count) {
  JSONValue::Array items;
  for (int i = 0; i < count; ++i) items.push_back(with(item, "id", "ch_" + std::to_string(i)));
  return JSONValue(std::move(items));
}

TEST(MatterDocuments, CharacterHistoryEdges) {
  const JSONValue history = domainFixture("characterHistory.full");
  const JSONValue item = history.list("items")[0];
  constexpr const char* refused = "invalid_character_history";
  testing::expectEdges(
      characterHistory,
      {
          {"two items of one id", with(history, "items", copies(item, 2)), refused},
          {"a label twice", with(history, "items/0/labels", json(R"(["bondUp","bondUp"])")), refused},
          {"five labels",
           with(history, "items/0/labels",
                json(R"(["bondUp","intensityUp","intensityDown","moodShifted","threadRemembered"])")),
           ""},
          {"an item without cause", without(history, "items/0/cause"), ""},
          {"a cause trigger outside the list", with(history, "items/0/cause/trigger", "poke"), refused},
          {"an empty cursor", with(history, "nextCursor", ""), refused},
          {"100 items", with(history, "items", distinctItems(item, 100)), ""},
          {"101 items", with(history, "items", distinctItems(item, 101)), refused},
      });
}

}  // namespace
}  // namespace kw
