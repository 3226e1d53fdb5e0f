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
  // Every member of a patch may be left out; the two switches must hold
  // their one member.
  for (const auto& [path, value, code] : std::vector<std::tuple<std::string, JSONValue, std::string>>{
           {"", json("{}"), ""},
           {"uiLanguage", "fr-FR", "invalid_settings_patch"},
           {"uiLanguage", "zh-CN", ""},
           {"timeZone", "Asia/Tokyo", ""},
           {"timeZone", "UTC", ""},
           {"timeZone", "Mars/Olympus", "invalid_settings_patch"},
           {"timeZone", "", "invalid_settings_patch"},
           {"timeZone", std::string(129, 'A'), "invalid_settings_patch"},
           {"proactive/maxSilenceMinutes", 20, ""},
           {"proactive/maxSilenceMinutes", 20.5, ""},
           {"proactive/maxSilenceMinutes", 19.9, "invalid_settings_patch"},
           {"proactive/maxSilenceMinutes", 241, "invalid_settings_patch"},
           {"proactive/silenceAfterUserMinutes", 0, ""},
           {"proactive/silenceAfterUserMinutes", 120.5, "invalid_settings_patch"},
           {"proactive/silenceAfterUserMinutes", 121, "invalid_settings_patch"},
           {"proactive/silenceAfterUserMinutes", -1, "invalid_settings_patch"},
           {"activity", json("{}"), "invalid_domain_response"},
           {"activity/semanticAnalysisEnabled", 1, "invalid_settings_patch"},
           {"reflection", json(R"({"enabled":true,"more":1})"), "invalid_domain_response"},
           {"mood", "warm", "invalid_domain_response"},
       }) {
    const JSONValue changed = path.empty() ? value : with(patch, path, value);
    EXPECT_EQ(failureCode([&] { settingsPatch(changed); }), code) << path;
  }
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

TEST(CharacterPatches, Edges) {
  struct Edge {
    const char* patch;
    const char* code;
  };
  const std::vector<Edge> edges = {
      {"{}", "invalid_character_patch"},
      {R"({"bond":100})", ""},
      {R"({"bond":100.5})", "invalid_character_patch"},
      {R"({"loneliness":-0.1})", "invalid_character_patch"},
      {R"({"discontent":0,"bondPeak":100})", ""},
      {R"({"relationshipStyleX":-50,"relationshipStyleY":50})", ""},
      {R"({"relationshipStyleY":50.5})", "invalid_character_patch"},
      {R"({"turnCount":3})", ""},
      {R"({"turnCount":3.5})", "invalid_character_patch"},
      {R"({"turnCount":9007199254740992})", "invalid_character_patch"},
      {R"({"currentMood":"warm","pendingMoodOverride":null})", ""},
      {R"({"pendingMoodOverride":"sulking"})", ""},
      {R"({"currentMood":null})", "invalid_character_patch"},
      {R"({"currentMood":"bored"})", "invalid_character_patch"},
      {R"({"bond":"50"})", "invalid_character_patch"},
      {R"({"mood":"warm"})", "invalid_domain_response"},
      {R"({"mood":"warm","bond":500})", "invalid_domain_response"},
      {"[]", "invalid_domain_response"},
  };
  for (const Edge& e : edges) EXPECT_EQ(failureCode([&] { characterPatch(json(e.patch)); }), e.code) << e.patch;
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
  struct Edge {
    const char* name;
    JSONValue value;
    const char* code;
  };
  const std::vector<Edge> edges = {
      {"100 sessions", sessionsPage(100), ""},
      {"101 sessions", sessionsPage(101), "invalid_domain_page"},
      {"active session on another page", with(with(page, "activeSessionId", "sess_9"), "sessions/1/isActive", false),
       ""},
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
  };
  for (const Edge& e : edges) EXPECT_EQ(failureCode([&] { conversations(e.value); }), e.code) << e.name;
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
