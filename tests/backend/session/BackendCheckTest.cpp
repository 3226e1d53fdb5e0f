#include <functional>

#include "tests/backend/session/JournaledSessionTesting.h"

namespace kw::testing {
namespace {

using Object = JSONValue::Object;

JSONValue view(JSONValue check, JSONValue health) {
  return JSONValue::object({{"generation", "gen_1"},
                            {"revision", 3},
                            {"completedAt", nullptr},
                            {"recordingChoice", nullptr},
                            {"chapter", "connect"},
                            {"probeOkAt", nullptr},
                            {"samplerReadyAt", nullptr},
                            {"backendCheck", std::move(check)},
                            {"welcome", nullptr},
                            {"backendHealth", std::move(health)}});
}

JSONValue check(const char* operationId, const char* status, JSONValue healthId) {
  return JSONValue::object({{"operationId", operationId},
                            {"generation", "gen_1"},
                            {"configRevision", "cfg-1"},
                            {"status", status},
                            {"startedAt", 1000},
                            {"healthId", std::move(healthId)}});
}

JSONValue health(const char* id) {
  return JSONValue::object({{"id", id}, {"configRevision", "cfg-1"}, {"checkedAt", 2000}, {"expiresAt", 9000}});
}

class BackendCheck : public JournaledSessionTest {
 protected:
  void showView(JSONValue value) { backend.setDefault("v1/onboarding", fake::FakeAnswer::domain(std::move(value))); }

  // Leaves exactly `record` pending (or nothing) in the journal.
  void journal(const std::optional<PendingBackendCheck>& record) {
    if (auto pending = run(vault->pendingBackendCheck(binding()))) run(vault->finishBackendCheck(*pending));
    if (record) run(vault->saveBackendCheck(*record));
    backend.clearRequests();
  }

  std::optional<PendingBackendCheck> pending() { return run(vault->pendingBackendCheck(binding())); }

  std::vector<JSONValue> commands() {
    std::vector<JSONValue> bodies;
    for (const auto& request : sent("v1/onboarding", "POST")) bodies.push_back(body(request));
    return bodies;
  }

  JSONValue command(const std::string& operationId, std::int64_t revision) {
    return JSONValue::object({{"generation", "gen_1"},
                              {"operationId", operationId},
                              {"expectedRevision", JSONValue(revision)},
                              {"action", "backend-check"}});
  }
};

TEST_F(BackendCheck, WhatEachOperationDoesWithAPendingCheck) {
  const PendingBackendCheck record = PendingBackendCheck::make(binding(), "op-pending", 5);
  struct Case {
    const char* name;
    JSONValue check;
    JSONValue health;
    bool readRemoves;     // onboarding() removes the record
    const char* recover;  // outcome of recoverBackendCheck
    bool recoverResends;  // with the journaled id and revision
    const char* replace;  // outcome of startNewBackendCheckAfterUnknown
  };
  const Case cases[] = {
      {"no check", JSONValue(), JSONValue(), false, "ok", true, "onboarding_check_not_unknown known"},
      {"another check", check("op-other", "completed", "h1"), health("h1"), false,
       "onboarding_check_not_recoverable known", false, "onboarding_check_not_unknown known"},
      {"running", check("op-pending", "running", nullptr), JSONValue(), false, "onboarding_check_not_recoverable known",
       false, "onboarding_check_not_unknown known"},
      {"unknown", check("op-pending", "unknown", nullptr), JSONValue(), false, "onboarding_check_not_recoverable known",
       false, "ok"},
      {"completed without health", check("op-pending", "completed", "h1"), JSONValue(), false, "ok", true,
       "onboarding_check_not_unknown known"},
      {"completed with another health", check("op-pending", "completed", "h1"), health("h2"), false, "ok", true,
       "onboarding_check_not_unknown known"},
      {"completed without a health id", check("op-pending", "completed", nullptr), health("h1"), false, "ok", true,
       "onboarding_check_not_unknown known"},
      // The read removes the record; nothing is left to resend.
      {"completed with its health", check("op-pending", "completed", "h1"), health("h1"), true, "ok", false,
       "onboarding_check_not_unknown known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showView(view(c.check, c.health));

    journal(record);
    EXPECT_EQ(outcome(session->onboarding()), "ok");
    EXPECT_EQ(pending().has_value(), !c.readRemoves);

    journal(record);
    EXPECT_EQ(outcome(session->checkBackend(7)), "ok");
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(pending().has_value(), !c.readRemoves);

    journal(record);
    EXPECT_EQ(outcome(session->recoverBackendCheck()), c.recover);
    if (c.recoverResends) {
      EXPECT_EQ(commands(), std::vector<JSONValue>{command("op-pending", 5)});
    } else {
      EXPECT_TRUE(commands().empty());
    }
    EXPECT_EQ(pending().has_value(), !c.readRemoves);

    journal(record);
    EXPECT_EQ(outcome(session->startNewBackendCheckAfterUnknown()), c.replace);
    if (std::string(c.replace) == "ok") {
      std::optional<PendingBackendCheck> fresh = pending();
      ASSERT_TRUE(fresh);
      EXPECT_NE(fresh->operationId, "op-pending");
      EXPECT_EQ(fresh->expectedRevision, 3);  // the revision of the view it read
      EXPECT_EQ(commands(), std::vector<JSONValue>{command(fresh->operationId, 3)});
    } else {
      EXPECT_TRUE(commands().empty());
      EXPECT_EQ(pending().has_value(), !c.readRemoves);
    }
  }
}

TEST_F(BackendCheck, ANewCheckIsJournaledBeforeItsCommandLeaves) {
  showView(view(JSONValue(), JSONValue()));
  journal(std::nullopt);
  backend.script("v1/onboarding", fake::FakeAnswer::error(500, "server_error"));
  EXPECT_EQ(outcome(session->checkBackend(4)).rfind("server_error", 0), 0u);
  std::optional<PendingBackendCheck> record = pending();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->expectedRevision, 4);
  EXPECT_EQ(record->operationId.size(), 36u);
  EXPECT_EQ(commands(), std::vector<JSONValue>{command(record->operationId, 4)});
  // And the same id goes out again on recovery, not a new one.
  backend.clearRequests();
  EXPECT_EQ(outcome(session->recoverBackendCheck()), "ok");
  EXPECT_EQ(commands(), std::vector<JSONValue>{command(record->operationId, 4)});
}

TEST_F(BackendCheck, RefusalsWithoutAJournalOrARecord) {
  showView(view(JSONValue(), JSONValue()));
  journal(std::nullopt);
  EXPECT_EQ(outcome(session->checkBackend(-1)), "invalid_onboarding_check known");
  EXPECT_FALSE(pending());
  EXPECT_EQ(outcome(session->recoverBackendCheck()), "ok");
  EXPECT_EQ(outcome(session->startNewBackendCheckAfterUnknown()), "onboarding_check_missing known");
  EXPECT_EQ(outcome(bare->checkBackend(1)), "onboarding_journal_required known");
  EXPECT_EQ(outcome(bare->pendingBackendCheck()), "onboarding_journal_required known");
  EXPECT_EQ(outcome(bare->recoverBackendCheck()), "ok");
  EXPECT_EQ(outcome(bare->startNewBackendCheckAfterUnknown()), "onboarding_check_missing known");
  EXPECT_TRUE(commands().empty());
}

}  // namespace
}  // namespace kw::testing
