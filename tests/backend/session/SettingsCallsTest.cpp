#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/session/SessionCall.h"
#include "support/base/UUID.h"
#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {
namespace {

using Members = std::vector<std::string>;

Members names(const JSONValue& object) {
  Members found;
  for (const auto& [name, value] : object.dictionary()) found.push_back(name);
  return found;
}

TEST_F(DomainSessionTest, PatchesTravelUnderTheirRevisionAndComeBackAsTheWholeDocument) {
  auto s = session();
  JSONValue settings = run(s->settings());
  EXPECT_EQ(settings.find("revision")->number(), 4);

  const std::string operationId = makeLowerCaseUUID();
  JSONValue patch = JSONValue::object({{"proactive", JSONValue::object({{"enabled", false}})}});
  JSONValue updated = run(s->updateSettings(patch, 4, operationId));
  EXPECT_EQ(updated.find("revision")->number(), 5);
  EXPECT_EQ(*updated.find("settings")->find("proactive")->find("enabled"), JSONValue(false));

  JSONValue body = lastBody();
  EXPECT_EQ(names(body), (Members{"expectedRevision", "generation", "operationId", "patch"}));
  EXPECT_EQ(body.find("generation")->text(), generation());
  EXPECT_EQ(body.find("operationId")->text(), operationId);
  EXPECT_EQ(*body.find("patch"), patch);
  ASSERT_TRUE(body.find("expectedRevision")->isNumber());
  EXPECT_EQ(*body.find("expectedRevision"), JSONValue(4));

  // A stale revision is the backend's to refuse; nothing is retried.
  EXPECT_EQ(outcome(s->updateSettings(patch, 4, makeLowerCaseUUID())), "revision_conflict 409");

  JSONValue character = run(s->character());
  const double revision = *character.find("revision")->number();
  JSONValue changed =
      run(s->updateCharacter(JSONValue::object({{"turnCount", 3}}), static_cast<std::int64_t>(revision), "op_1"));
  EXPECT_EQ(*changed.find("state")->find("turnCount"), JSONValue(3));
  EXPECT_EQ(*lastBody().find("expectedRevision"), JSONValue(revision));
  expectNoViolations();
}

struct PatchCase {
  std::string name;
  bool character;
  JSONValue patch;
  std::int64_t revision;
  std::string operationId;
  std::string expected;
};

TEST_F(SessionTest, RefusedPatchesSendNothing) {
  const std::string id = makeLowerCaseUUID();
  const JSONValue fine = JSONValue::object({{"reflection", JSONValue::object({{"enabled", true}})}});
  const std::vector<PatchCase> cases = {
      {"negative revision", false, fine, -1, id, "invalid_domain_mutation"},
      {"empty operation id", false, fine, 0, "", "invalid_domain_mutation"},
      {"dot in operation id", false, fine, 0, "op.1", "invalid_domain_mutation"},
      {"space in operation id", false, fine, 0, "op 1", "invalid_domain_mutation"},
      {"129 characters", false, fine, 0, std::string(129, 'a'), "invalid_domain_mutation"},
      {"non-ASCII letter", false, fine, 0, "op\xC3\xA9", "invalid_domain_mutation"},
      // The patch rule runs first, so its code wins over the bad id.
      {"bad patch and bad id", false, JSONValue::object({{"uiLanguage", "fr-FR"}}), -1, "op.1",
       "invalid_settings_patch"},
      {"settings member outside the rule", false, JSONValue::object({{"theme", "dark"}}), 0, id,
       "invalid_domain_response"},
      {"empty character patch", true, JSONValue::object({}), 0, id, "invalid_character_patch"},
      {"character value out of bounds", true, JSONValue::object({{"bond", 101}}), 0, id, "invalid_character_patch"},
      {"character member outside the rule", true, JSONValue::object({{"name", "Pip"}}), 0, id,
       "invalid_domain_response"},
  };
  auto s = session();
  for (const PatchCase& c : cases) {
    auto call = c.character ? s->updateCharacter(c.patch, c.revision, c.operationId)
                            : s->updateSettings(c.patch, c.revision, c.operationId);
    EXPECT_EQ(outcome(std::move(call)), c.expected) << c.name;
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(SessionTest, EdgeValuesOfAPatchAreSent) {
  auto s = session();
  const JSONValue patch = JSONValue::object({{"uiLanguage", "en-US"}});
  (void)outcome(s->updateSettings(patch, 0, std::string(128, 'a')));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(*lastBody().find("expectedRevision"), JSONValue(0));
  EXPECT_EQ(lastBody().find("operationId")->text(), std::string(128, 'a'));
}

// Each answer of a patch (status 2xx) that fails the document rule: the
// patch may have been applied, so the outcome is unknown.
TEST_F(DomainSessionTest, AnAnswerThatFailsTheDocumentRuleLeavesThePatchUnknown) {
  auto s = session();
  JSONValue settings = run(s->settings());
  JSONValue settingsBody = settings;
  settingsBody.mutableObject()->erase("generation");
  JSONValue badRevision = settingsBody;
  (*badRevision.mutableObject())["revision"] = JSONValue(-1);
  JSONValue strayMember = settingsBody;
  (*strayMember.mutableObject())["extra"] = JSONValue(1);

  struct Row {
    std::string name;
    fake::FakeAnswer answer;
    std::string patched;  // after a patch
    std::string read;     // after a read
  };
  fake::FakeAnswer wrongGeneration = fake::FakeAnswer::domain(settingsBody);
  wrongGeneration.generation = fake::FakeAnswer::Generation::wrong;
  const std::vector<Row> rows = {
      {"revision out of its rule", fake::FakeAnswer::domain(badRevision), "invalid_settings_response unknown",
       "invalid_settings_response"},
      {"stray member", fake::FakeAnswer::domain(strayMember), "invalid_domain_response unknown",
       "invalid_domain_response"},
      {"bad settings inside", fake::FakeAnswer::domain(JSONValue::object({{"revision", 5}, {"settings", 1}})),
       "invalid_domain_response unknown", "invalid_domain_response"},
      {"another generation", wrongGeneration, "invalid_domain_response unknown", "invalid_domain_response"},
  };
  const JSONValue patch = JSONValue::object({{"uiLanguage", "system"}});
  for (const Row& row : rows) {
    backend.clearRequests();
    backend.script("v1/settings", row.answer);
    EXPECT_EQ(outcome(s->updateSettings(patch, 4, makeLowerCaseUUID())), row.patched) << row.name;
    ASSERT_EQ(sent().size(), 1u) << row.name;
    EXPECT_EQ(sent().back().method, "POST");
    backend.script("v1/settings", row.answer);
    EXPECT_EQ(outcome(s->settings()), row.read) << row.name;
  }

  backend.script("v1/character", fake::FakeAnswer::domain(JSONValue::object({{"revision", 1}})));
  EXPECT_EQ(outcome(s->updateCharacter(JSONValue::object({{"turnCount", 1}}), 1, "op_2")),
            "invalid_character_response unknown");
  backend.script("v1/character", fake::FakeAnswer::domain(JSONValue::object({{"revision", 1}})));
  EXPECT_EQ(outcome(s->character()), "invalid_character_response");
}

TEST(ReceiptRewrap, KeepsOnlyTheCodeAndMarksTheOutcomeUnknown) {
  auto codeOf = [](const std::function<void()>& check) -> BackendFailure {
    try {
      session::checkReceipt(check);
    } catch (const BackendFailure& failure) {
      return failure;
    }
    return BackendFailure("passed");
  };
  BackendFailure rule =
      codeOf([] { throw BackendFailure("invalid_memory_receipt", 500, false, 7, std::nullopt, "x"); });
  EXPECT_EQ(rule, BackendFailure("invalid_memory_receipt", std::nullopt, true));
  BackendFailure other = codeOf([] { throw std::runtime_error("decoder"); });
  EXPECT_EQ(other, BackendFailure("invalid_domain_receipt", std::nullopt, true));
  EXPECT_EQ(codeOf([] {}).code(), "passed");
}

TEST_F(DomainSessionTest, ConversationPagesCheckTheirQueryFirst) {
  auto s = session();
  struct Row {
    std::int64_t limit;
    std::optional<std::string> cursor;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {0, std::nullopt, "invalid_page_query"},
      {101, std::nullopt, "invalid_page_query"},
      {30, std::string(), "invalid_page_query"},
      {30, std::string(2049, 'c'), "invalid_page_query"},
      {30, std::string("a=b"), "invalid_page_query"},
      {1, std::nullopt, ""},
      {100, std::string(2048, 'c'), ""},
  };
  std::size_t sends = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(outcome(s->conversations(row.limit, row.cursor)), row.expected) << row.limit;
    if (row.expected.empty()) ++sends;
    EXPECT_EQ(sent().size(), sends) << row.limit;
  }

  JSONValue page = run(s->conversations(30, std::nullopt));
  EXPECT_EQ(lastQuery(), "generation=" + generation() + "&limit=30");
  page.mutableObject()->erase("generation");
  (*page.mutableObject())["nextCursor"] = JSONValue("a b");
  backend.script("v1/chat/sessions", fake::FakeAnswer::domain(page));
  EXPECT_EQ(outcome(s->conversations(30, std::nullopt)), "invalid_domain_page");
  expectNoViolations();
}

}  // namespace
}  // namespace kw::testing

namespace kw::testing {
namespace {

// Calls share nothing but the client: several run at once, and a call in
// flight outlives the session that made it.
TEST_F(DomainSessionTest, CallsRunTogetherAndOutliveTheirSession) {
  auto s = session();
  auto settings = spawn(executor, s->settings());
  auto character = spawn(executor, s->character());
  auto page = spawn(executor, s->conversations(5, std::nullopt));
  s.reset();
  ASSERT_TRUE(executor.runUntil([&] { return settings.isDone() && character.isDone() && page.isDone(); }));
  EXPECT_EQ(settings.get().find("revision")->number(), 4);
  EXPECT_TRUE(character.get().find("state")->isObject());
  EXPECT_TRUE(page.get().isObject());
  EXPECT_EQ(sent().size(), 3u);
}

}  // namespace
}  // namespace kw::testing
