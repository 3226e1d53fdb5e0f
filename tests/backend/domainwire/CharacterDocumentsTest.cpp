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
  constexpr const char* refused = "invalid_character_response";
  std::vector<testing::Edge> edges = {
      {"state version 6", with(view, "state/version", 6), refused},
      {"state version 8", with(view, "state/version", 8), refused},
      {"state version 7.0", with(view, "state/version", 7.0), ""},
      {"weather version 2", with(view, "state/weather/version", 2), refused},
      {"absence clock version 4", with(view, "state/absenceClockVersion", 4), refused},
      {"turn count 3.0", with(view, "state/turnCount", 3.0), ""},
      {"turn count 3.5", with(view, "state/turnCount", 3.5), refused},
      {"turn count -1", with(view, "state/turnCount", -1), refused},
      {"no repair cooldowns", with(view, "state/repairCooldowns", json("{}")), ""},
      {"apology without its streak", with(view, "state/repairCooldowns/apology", json(R"({"lastAt":"x"})")), refused},
      {"negative streak", with(view, "state/repairCooldowns/apology/streak", -1), refused},
      {"fractional streak", with(view, "state/repairCooldowns/apology/streak", 0.5), refused},
      {"relationship style null", with(view, "state/relationshipStyle", JSONValue()), refused},
      {"no relationship style", without(view, "state/relationshipStyle"), ""},
      {"pending mood null", with(view, "state/pendingMoodOverride", JSONValue()), ""},
      {"no pending mood", without(view, "state/pendingMoodOverride"), ""},
      {"a phase in English", with(view, "state/weather/threads/0/phase", "stuck"), refused},
      {"a phase with a space", with(view, "state/weather/threads/0/phase", " 卡住"), refused},
      {"the last phase", with(view, "state/weather/threads/0/phase", "收尾"), ""},
      {"event direction 0", with(view, "state/weather/today/eventStep/events/0/direction", 0), refused},
      {"relief 1.0", with(view, "state/weather/today/eventStep/negativeRelief", 1.0), ""},
      {"relief 0.25", with(view, "state/weather/today/eventStep/negativeRelief", 0.25), refused},
      {"soothing at step 0", with(view, "state/ownLifeEpisodeSoothing/steps", 0), ""},
      {"soothed at step 0", with(view, "state/ownLifeSoothingHistory/0/steps", 0), refused},
      {"no day in the weather", with(view, "state/weather/today", JSONValue()), ""},
      {"an unknown mood in the turn plan's weather", with(view, "turnPlan/state/weather/today/mood", "bored"), refused},
      {"the turn plan's state without its version", without(view, "turnPlan/state/version"), refused},
  };
  // A present day needs all eighteen members, the one-letter ones included.
  for (const char* member : {"B", "D", "I", "R", "S", "W", "event", "dialogue", "aside"}) {
    edges.push_back(
        {std::string("day without ") + member, without(view, std::string("state/weather/today/") + member), refused});
  }
  testing::expectEdges(character, edges);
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
  const JSONValue asDay = with(with(entry, "timePrecision", "day"), "occurredAt", JSONValue());
  constexpr const char* refused = "invalid_history_entry";
  testing::expectEdges([](const JSONValue& v) { historyEntry(v, false); },
                       {
                           {"fact value null", with(entry, "facts/0/value", JSONValue()), ""},
                           {"fact value text", with(entry, "facts/0/value", "ninety"), ""},
                           {"fact value object", with(entry, "facts/0/value", json("{}")), refused},
                           {"fact value array", with(entry, "facts/0/value", json("[1]")), refused},
                           {"empty id", with(entry, "id", ""), refused},
                           {"revision 0", with(entry, "revision", 0), refused},
                           {"confidence 1", with(entry, "derived/confidence", 1), ""},
                           {"confidence 1.5", with(entry, "derived/confidence", 1.5), refused},
                           {"logical day 2023-02-29", with(entry, "logicalDay", "2023-02-29"), refused},
                           {"instant without its time", with(entry, "occurredAt", JSONValue()), refused},
                           {"day with day and time", with(entry, "timePrecision", "day"), refused},
                           {"day with its day only", asDay, ""},
                           {"day without its day", with(asDay, "logicalDay", JSONValue()), refused},
                           {"unknown with a day", with(asDay, "timePrecision", "unknown"), refused},
                           {"null", JSONValue(), refused},
                       });
  EXPECT_EQ(failureCode([] { historyEntry(JSONValue(), true); }), "");
}

}  // namespace
}  // namespace kw
