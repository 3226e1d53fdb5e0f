#include <string>
#include <vector>

#include "backend/records/PendingActivityOperation.h"
#include "backend/records/PendingBackendCheck.h"
#include "platform/fake/FakeItemStore.h"
#include "tests/backend/vault/VaultTesting.h"

namespace kw::testing {
namespace {

using platform::FakeItemStore;

PaidActivityRequest recap(std::optional<std::string> range) {
  return {PaidActivityRequest::Recap{range, std::nullopt}};
}

class OperationJournalsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeItemStore> store = std::make_shared<FakeItemStore>();
  VaultHarness harness{store};
  KeychainBackendStore& vault = harness.vault();
  BackendBinding binding = bindingFor("gen1");
  PendingActivityOperation job{binding, "job1", recap("today")};
  PendingActivityOperation otherJob{binding, "job1", recap("yesterday")};  // same id, another request
  PendingBackendCheck check{binding, "check-1", 3};
  PendingBackendCheck otherCheck{binding, "check-2", 4};

  std::vector<std::string> jobs(const BackendBinding& b) {
    std::vector<std::string> ids;
    for (const auto& j : harness.await(vault.pendingActivityOperations(b))) ids.push_back(j.operationId);
    return ids;
  }
};

TEST_F(OperationJournalsTest, ActivityJobStateTable) {
  using Step = std::function<Task<void>(KeychainBackendStore&)>;
  auto save = [](PendingActivityOperation o) -> Step { return [o](auto& v) { return v.saveActivityOperation(o); }; };
  auto finish = [](PendingActivityOperation o) -> Step {
    return [o](auto& v) { return v.finishActivityOperation(o); };
  };
  struct Row {
    const char* name;
    bool journaled;
    Step call;
    std::string result;
    bool listedAfter;
  };
  const Row rows[] = {
      {"absent: save", false, save(job), "ok", true},
      {"absent: finish", false, finish(job), "ok", false},
      {"journaled: save again", true, save(job), "ok", true},
      {"journaled: save another job", true, save(otherJob), "operation_conflict", true},
      {"journaled: finish", true, finish(job), "ok", false},
      {"journaled: finish another job", true, finish(otherJob), "ok", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto s = std::make_shared<FakeItemStore>();
    VaultHarness h(s);
    if (row.journaled) {
      ASSERT_EQ(h.outcome(h.vault().saveActivityOperation(job)), "ok");
    }
    auto before = s->contents();
    EXPECT_EQ(h.outcome(row.call(h.vault())), row.result);
    auto listedNow = h.await(h.vault().pendingActivityOperations(binding));
    EXPECT_EQ(listedNow.size(), row.listedAfter ? 1u : 0u);
    if (row.listedAfter) {
      EXPECT_EQ(listedNow.front(), job);  // the stored job, unchanged
    }
    if (row.result != "ok" || row.name == std::string("journaled: save again")) {
      EXPECT_EQ(s->contents(), before);
    }
  }
}

TEST_F(OperationJournalsTest, BackendCheckStateTable) {
  using Step = std::function<Task<void>(KeychainBackendStore&)>;
  auto save = [](PendingBackendCheck c) -> Step { return [c](auto& v) { return v.saveBackendCheck(c); }; };
  auto finish = [](PendingBackendCheck c) -> Step { return [c](auto& v) { return v.finishBackendCheck(c); }; };
  struct Row {
    const char* name;
    bool pending;
    Step call;
    std::string result;
    std::optional<PendingBackendCheck> after;
  };
  const Row rows[] = {
      {"none: save", false, save(check), "ok", check},
      {"none: finish", false, finish(check), "ok", std::nullopt},
      {"pending: save again", true, save(check), "ok", check},
      {"pending: save another", true, save(otherCheck), "onboarding_check_pending", check},
      {"pending: finish", true, finish(check), "ok", std::nullopt},
      {"pending: finish another", true, finish(otherCheck), "ok", check},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VaultHarness h(std::make_shared<FakeItemStore>());
    if (row.pending) {
      ASSERT_EQ(h.outcome(h.vault().saveBackendCheck(check)), "ok");
    }
    EXPECT_EQ(h.outcome(row.call(h.vault())), row.result);
    EXPECT_EQ(h.await(h.vault().pendingBackendCheck(binding)), row.after);
  }
  // Once C is finished another check can be saved.
  harness.await(vault.saveBackendCheck(check));
  harness.await(vault.finishBackendCheck(check));
  EXPECT_EQ(harness.outcome(vault.saveBackendCheck(otherCheck)), "ok");
}

TEST_F(OperationJournalsTest, JobsAreListedByOperationIdAndPerBinding) {
  store->setListOrder(FakeItemStore::ListOrder::accountDescending);
  for (const char* id : {"z1", "A9", "a0"}) harness.await(vault.saveActivityOperation({binding, id, recap("week")}));
  EXPECT_EQ(jobs(binding), (std::vector<std::string>{"A9", "a0", "z1"}));
  EXPECT_TRUE(jobs(bindingFor("gen2")).empty());
  EXPECT_EQ(harness.await(vault.pendingBackendCheck(binding)), std::nullopt);
  EXPECT_FALSE(harness.await(vault.welcomeWasDisplayed(binding, "w1")));
}

TEST_F(OperationJournalsTest, RulesRunBeforeAnyKeychainCall) {
  struct Case {
    const char* name;
    std::function<Task<void>()> call;
    std::string expected;
  };
  const Case cases[] = {
      {"empty job id",
       [&] {
         return vault.saveActivityOperation({binding, "", recap("today")});
       },
       "invalid_activity_operation"},
      {"job id of 129",
       [&] {
         return vault.saveActivityOperation({binding, std::string(129, 'a'), recap("today")});
       },
       "invalid_activity_operation"},
      {"job id with a space",
       [&] {
         return vault.saveActivityOperation({binding, "a b", recap("today")});
       },
       "invalid_activity_operation"},
      {"bad request",
       [&] {
         return vault.saveActivityOperation({binding, "j", recap("month")});
       },
       "invalid_activity_request"},
      {"revision 2^53",
       [&] {
         return vault.saveBackendCheck({binding, "c", 9007199254740992});
       },
       "invalid_onboarding_check"},
      {"revision -1",
       [&] {
         return vault.saveBackendCheck({binding, "c", -1});
       },
       "invalid_onboarding_check"},
      {"welcome id of 129", [&] { return vault.recordWelcomeDisplayed(binding, std::string(129, 'w')); },
       "invalid_onboarding_welcome"},
      {"binding without device",
       [&] {
         return vault.saveBackendCheck({bindingFor("g", ""), "c", 1});
       },
       "invalid_binding"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harness.outcome(c.call()), c.expected) << c.name;
  }
  EXPECT_TRUE(store->calls().empty());
  EXPECT_EQ(harness.outcome(vault.saveBackendCheck({binding, "c", 9007199254740991})), "ok");
  EXPECT_EQ(harness.outcome(vault.welcomeWasDisplayed(binding, std::string(129, 'w'))), "invalid_onboarding_welcome");
}

TEST_F(OperationJournalsTest, WelcomeIsShownOncePerBinding) {
  EXPECT_FALSE(harness.await(vault.welcomeWasDisplayed(binding, "w1")));
  harness.await(vault.recordWelcomeDisplayed(binding, "w1"));
  EXPECT_TRUE(harness.await(vault.welcomeWasDisplayed(binding, "w1")));
  EXPECT_EQ(harness.outcome(vault.recordWelcomeDisplayed(binding, "w1")), "ok");
  EXPECT_FALSE(harness.await(vault.welcomeWasDisplayed(bindingFor("gen2"), "w1")));
}

// A stored job that does not decode or names another binding breaks the
// whole listing until it is removed.
TEST_F(OperationJournalsTest, BrokenJobFailsTheListing) {
  harness.await(vault.saveActivityOperation(job));
  const std::string p = BackendKeychainItems::prefix(binding);
  PendingActivityOperation foreign{bindingFor("gen1", "other"), "job2", recap("today")};
  const std::string broken[] = {"[]", R"({"version":1,"operation":)" + writeJSON(foreign.json()) + "}"};
  for (const auto& data : broken) {
    store->put(VaultHarness::service(), {p + ":paid-activity:job2", data, std::nullopt, "label"});
    EXPECT_EQ(harness.outcome(vault.pendingActivityOperations(binding)), "vault_invalid_record");
  }
}

// Between the add that met a duplicate and the read that follows, the item
// went away: the save reports the conflict instead of pretending it saved.
TEST_F(OperationJournalsTest, ItemVanishingBetweenAddAndRead) {
  struct Case {
    const char* name;
    const char* suffix;
    std::function<Task<void>(KeychainBackendStore&)> save;
    std::string expected;
  };
  const Case cases[] = {
      {"job", ":paid-activity:job1", [&](auto& v) { return v.saveActivityOperation(job); }, "operation_conflict"},
      {"check", ":onboarding-check", [&](auto& v) { return v.saveBackendCheck(check); }, "onboarding_check_pending"},
      {"welcome", ":welcome:w1", [&](auto& v) { return v.recordWelcomeDisplayed(binding, "w1"); },
       "vault_invalid_record"},
      {"chat", ":operation:op1", [&](auto& v) { return v.save(chatFor(binding, "op1")); }, "vault_access_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<FakeItemStore>();
    VaultHarness h(s);
    ASSERT_EQ(h.outcome(c.save(h.vault())), "ok");
    s->vanishOnDuplicate(FakeItemStore::accountEndingWith(c.suffix));
    EXPECT_EQ(h.outcome(c.save(h.vault())), c.expected);
  }
}

}  // namespace
}  // namespace kw::testing
