#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/domainwire/CharacterDocuments.h"
#include "backend/domainwire/ProfileDocuments.h"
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

TEST(CharacterDocuments, CharacterViewBreakages) {
  // One bad value anywhere, the turn plan's second state included, refuses
  // the whole view.
  expectBreakages(
      {.fixture = "character.full",
       .validate = [](const JSONValue& v) { character(v); },
       .code = "invalid_character_response",
       .optional = {"**/needsComponents/*/cause", "**/needsComponents/*/cause/ruleName",
                    "**/needsComponents/*/cause/turnId", "**/today/cause/threadId", "**/today/cause/eventId",
                    "**/impulses/*/cause/threadId", "**/impulses/*/cause/eventId", "**/impulses/*/forceMood",
                    "**/repairCooldowns/apology", "**/state/pendingMoodOverride", "**/state/relationshipStyle",
                    "**/distribution/*/locked", "baseline/intensity", "baseline/weatherScore", "turnPlan/asideMood"},
       .nullable = {"**/needsComponents/*/cause/turnId", "**/weather/today", "**/today/event", "**/today/dialogue",
                    "**/today/aside", "**/state/lastConnectionAt", "**/state/ownLifeSoothedUntil",
                    "**/state/ownLifeEpisodeSoothing", "**/state/ownLifeActiveSince",
                    "**/state/lastObservedNeedPressure", "**/state/pendingMoodOverride",
                    "needsEconomy/components/*/remainingHalfLives"}});
  EXPECT_EQ(failureCode([] { character(domainFixture("character.minimal")); }), "");
}

TEST(CharacterDocuments, CharacterViewEdges) {
  const JSONValue view = domainFixture("character.full");
  struct Edge {
    const char* path;
    const char* value;  // JSON
    bool accepted;
  };
  const std::vector<Edge> edges = {
      {"state/version", "6", false},
      {"state/version", "8", false},
      {"state/version", "7.0", true},
      {"state/weather/version", "2", false},
      {"state/absenceClockVersion", "4", false},
      {"state/absenceClockVersion", "1e0", true},
      {"state/turnCount", "3.0", true},
      {"state/turnCount", "3.5", false},
      {"state/turnCount", "-1", false},
      {"state/repairCooldowns", "{}", true},
      {"state/repairCooldowns/apology", R"({"lastAt":"x"})", false},
      {"state/repairCooldowns/apology/streak", "-1", false},
      {"state/repairCooldowns/apology/streak", "0.5", false},
      {"state/relationshipStyle", "null", false},
      {"state/pendingMoodOverride", "null", true},
      {"state/weather/threads/0/phase", "\"stuck\"", false},
      {"state/weather/threads/0/phase", "\" 卡住\"", false},
      {"state/weather/threads/0/phase", "\"收尾\"", true},
      {"state/weather/today/eventStep/events/0/direction", "0", false},
      {"state/weather/today/eventStep/negativeRelief", "1.0", true},
      {"state/weather/today/eventStep/negativeRelief", "0.25", false},
      {"state/ownLifeEpisodeSoothing/steps", "0", true},
      {"state/ownLifeSoothingHistory/0/steps", "0", false},
      {"turnPlan/state/weather/today/mood", "\"bored\"", false},
      {"turnPlan/state/currentMood", "\"whining\"", true},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(characterView().accepts(with(view, e.path, json(e.value))), e.accepted) << e.path << " = " << e.value;
  }
  // A present day needs all eighteen members, the one-letter ones included.
  for (const char* member : {"B", "D", "I", "R", "S", "W", "event", "dialogue", "aside"}) {
    EXPECT_FALSE(characterView().accepts(without(view, std::string("state/weather/today/") + member))) << member;
  }
}

TEST(HistoryEntries, EntryBreakages) {
  expectBreakages({.fixture = "historyDetail.full:entry",
                   .validate = [](const JSONValue& v) { historyEntry(v, false); },
                   .code = "invalid_history_entry",
                   .optional = {"facts/*/unit"},
                   .nullable = {"logicalDay", "sourceTimeZone", "worklineId", "derived", "importedAt"},
                   // A fact's value may be any scalar; the entry's precision
                   // ("instant") needs its time.
                   .anyValue = {"facts/*/value"},
                   .overrides = {{"occurredAt", "null", "invalid_history_entry"}}});
}

TEST(HistoryEntries, RuleAndTimePrecision) {
  const JSONValue entry = domainFixture("historyDetail.full", "entry");
  struct Edge {
    const char* name;
    JSONValue value;
    bool accepted;
  };
  const std::vector<Edge> edges = {
      {"fact value null", with(entry, "facts/0/value", JSONValue()), true},
      {"fact value text", with(entry, "facts/0/value", "ninety"), true},
      {"fact value object", with(entry, "facts/0/value", json("{}")), false},
      {"fact value array", with(entry, "facts/0/value", json("[1]")), false},
      {"empty id", with(entry, "id", ""), false},
      {"revision 0", with(entry, "revision", 0), false},
      {"confidence 1", with(entry, "derived/confidence", 1), true},
      {"confidence 1.5", with(entry, "derived/confidence", 1.5), false},
      {"logical day 2023-02-29", with(entry, "logicalDay", "2023-02-29"), false},
      {"instant without its time", with(entry, "occurredAt", JSONValue()), false},
      {"day with day and time", with(entry, "timePrecision", "day"), false},
      {"day with its day only", with(with(entry, "timePrecision", "day"), "occurredAt", JSONValue()), true},
      {"day without its day",
       with(with(with(entry, "timePrecision", "day"), "occurredAt", JSONValue()), "logicalDay", JSONValue()), false},
      {"unknown with a day", with(with(entry, "timePrecision", "unknown"), "occurredAt", JSONValue()), false},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(failureCode([&] { historyEntry(e.value, false); }), e.accepted ? "" : "invalid_history_entry") << e.name;
  }
  EXPECT_EQ(failureCode([] { historyEntry(JSONValue(), true); }), "");
  EXPECT_EQ(failureCode([] { historyEntry(JSONValue(), false); }), "invalid_history_entry");
}

}  // namespace
}  // namespace kw
