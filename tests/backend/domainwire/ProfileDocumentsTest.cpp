#include <string>
#include <vector>

#include <gtest/gtest.h>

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

const char* kFullSettingsPatch = R"({"uiLanguage":"en-US","timeZone":"Europe/Berlin",
  "proactive":{"enabled":true,"interrupt":"direct","maxSilenceMinutes":240,"silenceAfterUserMinutes":120},
  "activity":{"semanticAnalysisEnabled":false},"reflection":{"enabled":true}})";

TEST(SettingsDocuments, DocumentBreakages) {
  // The document's settings pass the patch rules first and then the
  // document's own member lists; its generation is the request builder's
  // test, not this one's.
  expectBreakages(
      {.fixture = "settings.full",
       .validate = [](const JSONValue& v) { settings(v); },
       .code = "invalid_settings_patch",
       .exactObjects = {"", "settings", "settings/proactive", "settings/activity", "settings/reflection"},
       .optional = {"settings/activity", "settings/reflection", "settings/proactive/silenceAfterUserMinutes"},
       .anyValue = {"generation"},
       .overrides = {{"revision", "wrongKind", "invalid_settings_response"},
                     {"revision", "null", "invalid_settings_response"}}});
  EXPECT_EQ(failureCode([] { settings(domainFixture("settings.minimal")); }), "");
}

TEST(SettingsDocuments, PatchBreakagesAndEdges) {
  const JSONValue patch = json(kFullSettingsPatch);
  constexpr const char* refused = "invalid_settings_patch";
  constexpr const char* memberSet = "invalid_domain_response";
  testing::expectEdges(
      settingsPatch, {
                         {"the empty patch", json("{}"), ""},
                         {"a French interface", with(patch, "uiLanguage", "fr-FR"), refused},
                         {"a Chinese interface", with(patch, "uiLanguage", "zh-CN"), ""},
                         {"Tokyo", with(patch, "timeZone", "Asia/Tokyo"), ""},
                         {"UTC", with(patch, "timeZone", "UTC"), ""},
                         {"an unknown zone", with(patch, "timeZone", "Mars/Olympus"), refused},
                         {"an empty zone", with(patch, "timeZone", ""), refused},
                         {"a zone of 129 units", with(patch, "timeZone", std::string(129, 'A')), refused},
                         {"silence of 20 minutes", with(patch, "proactive/maxSilenceMinutes", 20), ""},
                         {"silence of 20.5 minutes", with(patch, "proactive/maxSilenceMinutes", 20.5), ""},
                         {"silence of 19.9 minutes", with(patch, "proactive/maxSilenceMinutes", 19.9), refused},
                         {"silence of 241 minutes", with(patch, "proactive/maxSilenceMinutes", 241), refused},
                         {"no pause after the user", with(patch, "proactive/silenceAfterUserMinutes", 0), ""},
                         {"a pause of 120.5 minutes", with(patch, "proactive/silenceAfterUserMinutes", 120.5), refused},
                         {"a pause of 121 minutes", with(patch, "proactive/silenceAfterUserMinutes", 121), refused},
                         {"a pause of -1 minutes", with(patch, "proactive/silenceAfterUserMinutes", -1), refused},
                         {"an empty activity switch", with(patch, "activity", json("{}")), memberSet},
                         {"an activity switch of 1", with(patch, "activity/semanticAnalysisEnabled", 1), refused},
                         {"a reflection switch with more", with(patch, "reflection/more", 1), memberSet},
                         {"a member outside the five", with(patch, "mood", "warm"), memberSet},
                     });
  // Every member of a patch may be left out.
  expectBreakages({.fixture = "settings.full:settings",
                   .validate = [](const JSONValue& v) { settingsPatch(v); },
                   .code = "invalid_settings_patch",
                   .exactObjects = {"", "proactive", "activity", "reflection"},
                   .optional = {"uiLanguage", "timeZone", "proactive", "activity", "reflection", "proactive/*"}});
}

TEST(SettingsDocuments, DocumentOrderOfTests) {
  const JSONValue document = domainFixture("settings.full");
  EXPECT_EQ(failureCode([&] { settings(without(document, "settings/proactive")); }), "invalid_domain_response");
  // The patch tests pass before the document's own member list of
  // "proactive" is asked.
  EXPECT_EQ(failureCode([&] { settings(without(document, "settings/proactive/interrupt")); }),
            "invalid_domain_response");
  EXPECT_EQ(failureCode([&] {
              settings(with(without(document, "settings/proactive/interrupt"), "settings/uiLanguage", "fr"));
            }),
            "invalid_settings_patch");
  EXPECT_EQ(failureCode([&] { settings(with(document, "settings/uiLanguage", "fr")); }), "invalid_settings_patch");
  EXPECT_EQ(failureCode([&] { settings(with(document, "revision", 1.5)); }), "invalid_settings_response");
  EXPECT_EQ(failureCode([&] { settings(with(document, "generation", JSONValue())); }), "");
}

TEST(CharacterPatches, Breakages) {
  // Any member may go as long as one is left; only the pending mood may be
  // null.
  expectBreakages({.fixture = "full character patch",
                   .document = json(R"({"discontent":0,"loneliness":100,"bond":50,"bondPeak":75.5,
                     "relationshipStyleX":-50,"relationshipStyleY":50,"turnCount":12,"currentMood":"warm",
                     "pendingMoodOverride":"sulking"})"),
                   .validate = [](const JSONValue& v) { characterPatch(v); },
                   .code = "invalid_character_patch",
                   .exactObjects = {""},
                   .optional = {"*"},
                   .nullable = {"pendingMoodOverride"}});
}

TEST(CharacterPatches, Edges) {
  constexpr const char* refused = "invalid_character_patch";
  constexpr const char* memberSet = "invalid_domain_response";
  testing::expectEdges(characterPatch,
                       {
                           {"empty", json("{}"), refused},
                           {"bond 100", json(R"({"bond":100})"), ""},
                           {"bond 100.5", json(R"({"bond":100.5})"), refused},
                           {"loneliness -0.1", json(R"({"loneliness":-0.1})"), refused},
                           {"the ends of 0 to 100", json(R"({"discontent":0,"bondPeak":100})"), ""},
                           {"the ends of -50 to 50", json(R"({"relationshipStyleX":-50,"relationshipStyleY":50})"), ""},
                           {"style 50.5", json(R"({"relationshipStyleY":50.5})"), refused},
                           {"turn count 3", json(R"({"turnCount":3})"), ""},
                           {"turn count 3.5", json(R"({"turnCount":3.5})"), refused},
                           {"turn count 2^53", json(R"({"turnCount":9007199254740992})"), refused},
                           {"no pending mood", json(R"({"currentMood":"warm","pendingMoodOverride":null})"), ""},
                           {"a pending mood", json(R"({"pendingMoodOverride":"sulking"})"), ""},
                           {"current mood null", json(R"({"currentMood":null})"), refused},
                           {"an unknown mood", json(R"({"currentMood":"bored"})"), refused},
                           {"bond as text", json(R"({"bond":"50"})"), refused},
                           {"a member outside the nine", json(R"({"mood":"warm"})"), memberSet},
                           {"the member list first", json(R"({"mood":"warm","bond":500})"), memberSet},
                           {"an array", json("[]"), memberSet},
                       });
}

TEST(Conversations, PageBreakages) {
  expectBreakages({.fixture = "conversations.full",
                   .validate = [](const JSONValue& v) { conversations(v); },
                   .code = "invalid_conversations",
                   .exactObjects = {"", "sessions/*"},
                   .nullable = {"nextCursor"},
                   .anyValue = {"generation"},
                   .overrides = {{"sessions", "wrongKind", "invalid_domain_page"},
                                 {"sessions", "null", "invalid_domain_page"},
                                 {"nextCursor", "wrongKind", "invalid_domain_page"}}});
  EXPECT_EQ(failureCode([] { conversations(domainFixture("conversations.minimal")); }), "");
}

JSONValue sessionsPage(std::size_t count) {
  JSONValue::Array sessions;
  for (std::size_t i = 0; i < count; ++i) {
    sessions.push_back(JSONValue::object(
        {{"id", "s" + std::to_string(i)}, {"title", "t"}, {"createdAt", 1}, {"updatedAt", 2}, {"isActive", i == 0}}));
  }
  return JSONValue::object(
      {{"generation", "g"}, {"activeSessionId", "s0"}, {"sessions", sessions}, {"nextCursor", nullptr}});
}

TEST(Conversations, Edges) {
  const JSONValue page = domainFixture("conversations.full");
  testing::expectEdges(
      conversations,
      {
          {"100 sessions", sessionsPage(100), ""},
          {"101 sessions", sessionsPage(101), "invalid_domain_page"},
          {"active session on another page",
           with(with(page, "activeSessionId", "sess_9"), "sessions/1/isActive", false), ""},
          {"a second active session", with(page, "sessions/0/isActive", true), "invalid_conversations"},
          {"the active session not marked", with(page, "sessions/1/isActive", false), "invalid_conversations"},
          {"two sessions of one id", with(with(page, "sessions/0/id", "sess_2"), "sessions/0/isActive", true),
           "invalid_conversations"},
          {"title of spaces only", with(page, "sessions/0/title", " \u3000\n"), "invalid_conversations"},
          {"title of 200 units", with(page, "sessions/0/title", std::string(200, 't')), ""},
          {"title of 201 units", with(page, "sessions/0/title", std::string(201, 't')), "invalid_conversations"},
          {"cursor of 2048 characters", with(page, "nextCursor", std::string(2048, 'c')), ""},
          {"cursor of 2049 characters", with(page, "nextCursor", std::string(2049, 'c')), "invalid_domain_page"},
          {"cursor with = and /", with(page, "nextCursor", "a=/b"), "invalid_domain_page"},
          {"empty cursor", with(page, "nextCursor", ""), "invalid_domain_page"},
          {"no cursor member", without(page, "nextCursor"), "invalid_domain_response"},
          {"active id with a dot", with(page, "activeSessionId", "sess.2"), "invalid_conversations"},
      });
}

TEST(HistoryPages, PageBreakagesAndEdges) {
  // The page's own member list is the calling operation's test.
  expectBreakages({.fixture = "history.full",
                   .validate = [](const JSONValue& v) { historyPage(v); },
                   .code = "invalid_history_entry",
                   .optional = {"generation", "nextCursor", "entries/*/facts/*/unit"},
                   .nullable = {"nextCursor", "entries/*/logicalDay", "entries/*/sourceTimeZone",
                                "entries/*/worklineId", "entries/*/derived", "entries/*/importedAt"},
                   .anyValue = {"generation", "entries/*/facts/*/value"},
                   .open = {""},
                   .overrides = {{"entries", "", "invalid_domain_page"},
                                 {"nextCursor", "wrongKind", "invalid_domain_page"},
                                 {"entries/0/occurredAt", "null", "invalid_history_entry"}}});
  EXPECT_EQ(failureCode([] { historyPage(domainFixture("history.minimal")); }), "");

  const JSONValue page = domainFixture("history.full");
  EXPECT_EQ(failureCode([&] { historyPage(with(page, "nextCursor", "")); }), "");
  EXPECT_EQ(failureCode([&] { historyPage(with(page, "nextCursor", "=/ \u00e9")); }), "");
  EXPECT_EQ(failureCode([&] { historyPage(with(page, "nextCursor", std::string(4096, '='))); }), "");
  EXPECT_EQ(failureCode([&] { historyPage(with(page, "nextCursor", std::string(4097, '='))); }), "invalid_domain_page");
  EXPECT_EQ(failureCode([&] { historyPage(without(page, "nextCursor")); }), "");
  // Ids compare as text: a decomposed accent is the same id.
  const JSONValue twice = with(page, "entries/1/id", "hist 1/e\u0301");
  EXPECT_EQ(failureCode([&] { historyPage(twice); }), "invalid_history_entry");
  const JSONValue entries = JSONValue(JSONValue::Array(101, page.list("entries")[1]));
  EXPECT_EQ(failureCode([&] { historyPage(with(page, "entries", entries)); }), "invalid_domain_page");
}

TEST(Pages, ReturnTheCheckedArray) {
  const JSONValue page = domainFixture("history.full");
  EXPECT_EQ(&NativeDomainWire::page(page, "entries", 4096), page.find("entries")->array());
  EXPECT_EQ(failureCode([&] { NativeDomainWire::page(page, "sessions", 4096); }), "invalid_domain_page");
}

}  // namespace
}  // namespace kw
