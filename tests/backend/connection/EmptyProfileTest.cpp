#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/connection/ConnectionFixture.h"

namespace kw::testing {
namespace {

JSONValue uninitialized() {
  return JSONValue::object({{"state", "uninitialized"},
                            {"migrationId", nullptr},
                            {"activeGeneration", nullptr},
                            {"targetGeneration", nullptr},
                            {"sourceFingerprint", nullptr},
                            {"nextIndex", 0}});
}

JSONValue statusOf(const std::string& state, const std::string& migrationId,
                   const std::string& fingerprint = std::string(64, 'a')) {
  return JSONValue::object({{"state", state},
                            {"migrationId", migrationId},
                            {"activeGeneration", nullptr},
                            {"targetGeneration", "gen_2"},
                            {"sourceFingerprint", fingerprint},
                            {"nextIndex", 0}});
}

// A credential stored and an account whose profile was never set up.
class EmptyProfileTest : public ConnectionTest {
 public:
  EmptyProfileTest() {
    run(vault->saveConnectionCredential(credential()));
    makeInactive(uninitialized());
  }
  Task<NativeBackendConnection::Session> initialize(std::string zone = "Europe/Berlin") {
    return connection->initializeEmptyProfile(std::move(zone), configuration, std::nullopt);
  }
  std::optional<PendingEmptyProfile> journal() { return run(vault->pendingEmptyProfile()); }
  int prepares() {
    int count = 0;
    backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) { count = plane.prepares; });
    return count;
  }
  std::string preparedZone() {
    for (const auto& request : backend.requests()) {
      if (request.route == "v1/profile/prepare") return parseJSON(request.body).find("source")->text("timeZone", "");
    }
    return "";
  }
};

TEST_F(EmptyProfileTest, PreparesValidatesActivatesAndBinds) {
  NativeBackendConnection::Session session = run(initialize());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->binding().generation, "gen_1_next");
  EXPECT_FALSE(journal());
  EXPECT_EQ(run(vault->session(session->binding())), account().tokens.front());
  EXPECT_EQ(mode(bindingPath()), 0600u);
  EXPECT_EQ(preparedZone(), "Europe/Berlin");
  EXPECT_EQ(routes(),
            (std::vector<std::string>{"GET v1/session", "GET v1/profile/status", "POST v1/profile/prepare",
                                      "GET v1/profile/status", "POST v1/profile/validate", "GET v1/profile/status",
                                      "GET v1/profile/status", "POST v1/profile/activate", "GET v1/session"}));
  const std::string migration = parseJSON(backend.requests()[2].body).text("migrationId", "");
  EXPECT_TRUE(std::regex_match(migration, std::regex("empty_[0-9a-f-]{36}")));
}

TEST_F(EmptyProfileTest, RefusedBeforeAnyChange) {
  writeBinding(binding());
  EXPECT_EQ(outcome(initialize()), "business_binding_already_exists");
  EXPECT_TRUE(backend.requests().empty());
  std::filesystem::remove(bindingPath());

  run(vault->removeConnectionCredential(credential()));
  EXPECT_EQ(outcome(initialize()), "session_missing");
  run(vault->saveConnectionCredential(credential()));

  makeInactive(statusOf("preparing", "mig_other"));
  EXPECT_EQ(outcome(initialize()), "profile_preparation_requires_explicit_recovery");
  EXPECT_FALSE(journal());
}

TEST_F(EmptyProfileTest, AJournalResumesItsOwnMigrationWithItsOwnZone) {
  BackendConnectionCredential other = credential();
  other.deviceID = "dev_other";
  run(vault->saveEmptyProfile(PendingEmptyProfile::make(other, "empty_other", "Asia/Tokyo")));
  EXPECT_EQ(outcome(initialize()), "binding_mismatch");
  run(vault->finishEmptyProfile(*journal()));

  run(vault->saveEmptyProfile(PendingEmptyProfile::make(credential(), "empty_resumed", "Asia/Tokyo")));
  EXPECT_EQ(outcome(initialize("America/Chicago")), "ok");
  EXPECT_EQ(preparedZone(), "Asia/Tokyo");
  EXPECT_FALSE(journal());
}

TEST_F(EmptyProfileTest, FailuresOfTheFlow) {
  struct Row {
    std::string name;
    std::function<void(EmptyProfileTest&)> script;
    std::string expected;
  };
  auto statusAfterPrepare = [](JSONValue status) {
    return
        [status](EmptyProfileTest& t) { t.backend.script("v1/profile/prepare", fake::FakeAnswer::withJSON(status)); };
  };
  const std::vector<Row> rows = {
      {"another migration", statusAfterPrepare(statusOf("preparing", "mig_other")), "profile_preparation_mismatch"},
      {"no fingerprint",
       [](EmptyProfileTest& t) {
         t.run(t.vault->saveEmptyProfile(PendingEmptyProfile::make(t.credential(), "empty_known", "Asia/Tokyo")));
         JSONValue::Object status = statusOf("preparing", "empty_known").dictionary();
         status["sourceFingerprint"] = JSONValue();
         t.makeInactive(JSONValue(status));
       },
       "profile_preparation_mismatch"},
      {"validation answered with an earlier state",
       [](EmptyProfileTest& t) {
         t.run(t.vault->saveEmptyProfile(PendingEmptyProfile::make(t.credential(), "empty_known", "Asia/Tokyo")));
         t.makeInactive(statusOf("preparing", "empty_known"));
         t.backend.script("v1/profile/validate", fake::FakeAnswer::withJSON(statusOf("importing", "empty_known")));
       },
       "profile_not_active"},
      {"aborted during the wait",
       [](EmptyProfileTest& t) {
         t.backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) {
           plane.setWalk({"uninitialized", "preparing", "aborted"});
         });
       },
       "profile_aborted"},
      {"failed during the wait",
       [](EmptyProfileTest& t) {
         t.backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) {
           plane.setWalk({"uninitialized", "preparing", "failed"});
         });
       },
       "profile_failed"},
      {"another final generation",
       [](EmptyProfileTest& t) {
         fake::FakeAccount a = t.account();
         // The session read after activation names another generation.
         t.backend.script("v1/session", fake::FakeAnswer::withJSON(a.sessionAnswer()));
         a.active = true;
         a.generation = "gen_elsewhere";
         t.backend.script("v1/session", fake::FakeAnswer::withJSON(a.sessionAnswer()));
       },
       "binding_mismatch"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    makeInactive(uninitialized());
    fake::FakeAccount reset = account();
    reset.generation = "gen_1";
    backend.setAccount(reset);
    if (journal()) run(vault->finishEmptyProfile(*journal()));
    row.script(*this);
    EXPECT_EQ(outcome(initialize()), row.expected);
    EXPECT_FALSE(bindingExists());
    // Every failure leaves the journal for the next call to resume.
    EXPECT_TRUE(journal());
  }
}

TEST_F(EmptyProfileTest, StoppedAtTheStatusRead) {
  // The profile stopped before this call looked: nothing to resume.
  run(vault->saveEmptyProfile(PendingEmptyProfile::make(credential(), "empty_stopped", "Asia/Tokyo")));
  makeInactive(statusOf("aborted", "empty_stopped"));
  EXPECT_EQ(outcome(initialize()), "profile_preparation_stopped");
}

TEST_F(EmptyProfileTest, AValidationThatNeverEndsGivesUpAfter900Seconds) {
  backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) { plane.settles = false; });
  Clock::Duration elapsed{};
  try {
    runWithTime(executor, initialize(), &elapsed);
    ADD_FAILURE() << "the preparation ended";
  } catch (const BackendFailure& e) {
    EXPECT_EQ(e.code(), "profile_validation_pending");
  }
  EXPECT_GE(elapsed, std::chrono::seconds(900));
  EXPECT_LE(elapsed, std::chrono::seconds(902));
  std::size_t reads = 0;
  for (const auto& route : routes()) reads += route == "GET v1/profile/status";
  EXPECT_NEAR(static_cast<double>(reads), 902, 2);
  EXPECT_TRUE(journal());
}

}  // namespace
}  // namespace kw::testing
