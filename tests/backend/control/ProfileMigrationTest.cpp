#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/control/ControlTesting.h"

namespace kw::testing {
namespace {

using std::chrono::seconds;

const std::string kFingerprint(64, 'f');

JSONValue status(const std::string& state, const std::string& fingerprint = kFingerprint,
                 JSONValue target = JSONValue("gen_2")) {
  JSONValue active = state == "activated" ? target : JSONValue();
  return JSONValue::object({{"state", state},
                            {"migrationId", "mig_1"},
                            {"activeGeneration", active},
                            {"targetGeneration", target},
                            {"sourceFingerprint", fingerprint},
                            {"nextIndex", 0}});
}

class ProfileMigrationTest : public ControlClientTest {
 protected:
  void statuses(const std::vector<std::string>& states) {
    for (const std::string& state : states)
      backend.script("v1/profile/status", fake::FakeAnswer::withJSON(status(state)));
  }
  std::vector<std::string> routes() const {
    std::vector<std::string> seen;
    for (const auto& request : backend.requests()) seen.push_back(request.method + " " + request.route);
    return seen;
  }
};

TEST_F(ProfileMigrationTest, PlainStatusReadAndPrepareBody) {
  auto control = client();
  backend.script("v1/profile/status", fake::FakeAnswer::withJSON(status("preparing")));
  runWithTime(executor, control->profileStatus(std::nullopt));
  EXPECT_EQ(backend.requests().back().query, "");
  backend.script("v1/profile/prepare", fake::FakeAnswer::withJSON(status("preparing")));
  runWithTime(executor, control->prepareEmptyProfile("mig_1", "Asia/Tokyo"));
  EXPECT_EQ(backend.requests().back().json().find("body")->text(),
            R"({"expectedGeneration":null,"migrationId":"mig_1","source":{"kind":"empty","timeZone":"Asia/Tokyo"}})");
}

TEST_F(ProfileMigrationTest, ContextMismatchBeforeThePostSendsNoPost) {
  auto control = client();
  backend.script("v1/profile/status", fake::FakeAnswer::withJSON(status("importing", std::string(64, 'e'))));
  EXPECT_EQ(failure(control->validateProfile("mig_1", kFingerprint)).code(), "profile_import_context_mismatch");
  backend.script("v1/profile/status", fake::FakeAnswer::withJSON(status("importing", kFingerprint, JSONValue())));
  EXPECT_EQ(failure(control->validateProfile("mig_1", kFingerprint)).code(), "profile_import_context_mismatch");
  EXPECT_EQ(routes(), (std::vector<std::string>{"GET v1/profile/status", "GET v1/profile/status"}));
}

TEST_F(ProfileMigrationTest, AnUnsettledPostIsSettledByPollingNeverBySendingAgain) {
  auto control = client();
  statuses({"importing"});
  // The answer breaks off: the backend may or may not have acted.
  fake::FakeAnswer cut = fake::FakeAnswer::withJSON(status("validating"));
  cut.declaredBytes = 4096;
  backend.script("v1/profile/validate", cut);
  statuses({"validating", "validating", "ready"});
  Clock::Duration elapsed{};
  BackendProfileStatus ready = runWithTime(executor, control->validateProfile("mig_1", kFingerprint), &elapsed);
  EXPECT_EQ(ready.state, BackendProfileStatus::State::ready);
  EXPECT_EQ(elapsed, seconds(2));
  EXPECT_EQ(routes(),
            (std::vector<std::string>{"GET v1/profile/status", "POST v1/profile/validate", "GET v1/profile/status",
                                      "GET v1/profile/status", "GET v1/profile/status"}));
}

TEST_F(ProfileMigrationTest, AKnownRefusalOfThePostIsNotPolled) {
  auto control = client();
  statuses({"importing"});
  backend.script("v1/profile/validate", fake::FakeAnswer::error(409, "profile_busy"));
  BackendFailure refused = failure(control->validateProfile("mig_1", kFingerprint));
  EXPECT_EQ(refused.code(), "profile_busy");
  EXPECT_EQ(refused.status(), 409);
  EXPECT_EQ(sent(), 2u);
}

TEST_F(ProfileMigrationTest, ActivationAnsweredReadyWaitsForActivated) {
  auto control = client();
  statuses({"ready"});
  backend.script("v1/profile/activate", fake::FakeAnswer::withJSON(status("ready")));
  statuses({"ready", "activated"});
  BackendProfileStatus activated = runWithTime(executor, control->activateProfile("mig_1", kFingerprint, std::nullopt));
  EXPECT_EQ(activated.state, BackendProfileStatus::State::activated);
  EXPECT_EQ(backend.requests()[1].json().find("body")->text(),
            R"({"expectedGeneration":null,"migrationId":"mig_1","sourceFingerprint":")" + kFingerprint + R"("})");

  // While waiting for "activated", "importing" is not a state it can pass.
  statuses({"ready"});
  backend.script("v1/profile/activate", fake::FakeAnswer::withJSON(status("ready")));
  statuses({"importing"});
  EXPECT_EQ(failure(control->activateProfile("mig_1", kFingerprint, std::nullopt)).code(),
            "profile_import_context_mismatch");
}

TEST_F(ProfileMigrationTest, WaitOutcomes) {
  auto control = client();
  BackendProfileStatus validating = BackendProfileStatus::read(status("validating"));
  struct Row {
    std::vector<std::string> polled;
    std::string expected;
  };
  const std::vector<Row> rows = {{{"validating", "aborted"}, "profile_aborted"},
                                 {{"failed"}, "profile_failed"},
                                 {{"activated"}, "ok"},
                                 {{"importing", "ready"}, "ok"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    statuses(row.polled);
    try {
      runWithTime(executor, control->waitForProfileValidation(validating));
      EXPECT_EQ("ok", row.expected);
    } catch (const BackendFailure& e) {
      EXPECT_EQ(e.code(), row.expected);
    }
  }
  backend.clearRequests();
  EXPECT_EQ(failure(control->waitForProfileValidation(BackendProfileStatus::read(status("ready")))).code(),
            "invalid_profile_status");
  EXPECT_EQ(sent(), 0u);
}

TEST_F(ProfileMigrationTest, UnavailableReadsArePolledUntilTheDeadline) {
  auto control = client();
  backend.setDefault("v1/profile/status", fake::FakeAnswer::error(503, "unavailable"));
  Clock::Duration elapsed{};
  try {
    runWithTime(executor, control->waitForProfileValidation(BackendProfileStatus::read(status("validating"))),
                &elapsed);
    ADD_FAILURE() << "the wait ended";
  } catch (const BackendFailure& e) {
    EXPECT_EQ(e.code(), "profile_validation_pending");
    EXPECT_FALSE(e.outcomeUnknown());
  }
  EXPECT_EQ(elapsed, seconds(900));
  EXPECT_EQ(sent(), 900u);
}

}  // namespace
}  // namespace kw::testing
