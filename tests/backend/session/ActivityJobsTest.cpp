#include <gtest/gtest.h>

#include "tests/backend/session/SessionFixture.h"

namespace kw::testing {
namespace {

using Request = PaidActivityRequest;

class ActivityJobsTest : public ClientSessionTest {
 protected:
  PendingActivityOperation job(std::string id, Request request) {
    return PendingActivityOperation{binding(), std::move(id), std::move(request)};
  }
  std::vector<std::string> journaledIds() {
    std::vector<std::string> ids;
    for (auto& operation : run(vault->pendingActivityOperations(binding()))) ids.push_back(operation.operationId);
    return ids;
  }
};

struct BodyCase {
  const char* name;
  Request request;
  const char* route;
  JSONValue fields;  // the body besides "operationId" and "generation"
};

TEST_F(ActivityJobsTest, EachJobPostsItsFieldsToItsRoute) {
  const BodyCase cases[] = {
      {"recap defaults to today",
       {Request::Recap{}},
       "v1/activity/recap/jobs",
       JSONValue::object({{"range", "today"}})},
      {"recap of the previous week",
       {Request::Recap{"previousWeek", std::nullopt}},
       "v1/activity/recap/jobs",
       JSONValue::object({{"range", "previousWeek"}})},
      {"recap of a day",
       {Request::Recap{std::nullopt, "2024-02-29"}},
       "v1/activity/recap/jobs",
       JSONValue::object({{"logicalDay", "2024-02-29"}})},
      {"retry",
       {Request::RetryBatch{"batch_7"}},
       "v1/activity/reprocess",
       JSONValue::object({{"action", "retry-batch"}, {"batchId", "batch_7"}})},
      {"reprocess at the lowest limit",
       {Request::ReprocessDay{"yesterday", std::nullopt, true, 1, std::nullopt}},
       "v1/activity/reprocess",
       JSONValue::object(
           {{"range", "yesterday"}, {"action", "reprocess-day"}, {"includeAnalyzed", true}, {"limit", 1}})},
      {"reprocess at the highest limit, one device",
       {Request::ReprocessDay{std::nullopt, std::nullopt, false, 100, std::string(128, 'd')}},
       "v1/activity/reprocess",
       JSONValue::object({{"range", "today"},
                          {"action", "reprocess-day"},
                          {"includeAnalyzed", false},
                          {"limit", 100},
                          {"sourceDeviceId", std::string(128, 'd')}})},
  };
  auto session = this->session();
  int n = 0;
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    const std::string id = "op_" + std::to_string(++n);
    run(session->submitActivityOperation(job(id, c.request)));
    auto posts = requestsTo(c.route);
    ASSERT_EQ(posts.size(), 1u);
    JSONValue expected = c.fields;
    expected.mutableObject()->emplace("operationId", id);
    expected.mutableObject()->emplace("generation", generation());
    JSONValue sent = parseJSON(posts[0].body);
    EXPECT_EQ(sent, expected) << posts[0].body;
    if (const JSONValue* limit = sent.find("limit")) {
      EXPECT_TRUE(limit->isNumber());
    }
    EXPECT_TRUE(posts[0].violations.empty());
  }
}

TEST_F(ActivityJobsTest, BrokenRequestsFailBeforeAnythingIsJournaledOrSent) {
  struct Case {
    const char* name;
    std::string id;
    Request request;
    const char* code;
  };
  const Case cases[] = {
      {"recap: range and day", "op", {Request::Recap{"today", "2024-01-01"}}, "invalid_activity_request"},
      {"reprocess: range and day",
       "op",
       {Request::ReprocessDay{"today", "2024-01-01", false, 5, std::nullopt}},
       "invalid_activity_request"},
      {"reprocess: a week",
       "op",
       {Request::ReprocessDay{"week", std::nullopt, false, 5, std::nullopt}},
       "invalid_activity_request"},
      {"recap: unknown range", "op", {Request::Recap{"month", std::nullopt}}, "invalid_activity_request"},
      {"no leap day", "op", {Request::Recap{std::nullopt, "2023-02-29"}}, "invalid_activity_query"},
      {"short month", "op", {Request::Recap{std::nullopt, "2024-2-29"}}, "invalid_activity_query"},
      {"limit 0",
       "op",
       {Request::ReprocessDay{std::nullopt, std::nullopt, false, 0, std::nullopt}},
       "invalid_activity_request"},
      {"limit 101",
       "op",
       {Request::ReprocessDay{std::nullopt, std::nullopt, false, 101, std::nullopt}},
       "invalid_activity_request"},
      {"empty device",
       "op",
       {Request::ReprocessDay{std::nullopt, std::nullopt, false, 5, ""}},
       "invalid_activity_request"},
      {"device of 129",
       "op",
       {Request::ReprocessDay{std::nullopt, std::nullopt, false, 5, std::string(129, 'd')}},
       "invalid_activity_request"},
      {"device with a full stop",
       "op",
       {Request::ReprocessDay{std::nullopt, std::nullopt, false, 5, "dev.1"}},
       "invalid_activity_request"},
      {"empty batch id", "op", {Request::RetryBatch{""}}, "invalid_activity_request"},
      {"empty operation id", "", {Request::RetryBatch{"b1"}}, "invalid_activity_operation"},
      {"operation id with a slash", "op/1", {Request::RetryBatch{"b1"}}, "invalid_activity_operation"},
  };
  auto session = this->session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackendFailure failure = this->failure(session->submitActivityOperation(job(c.id, c.request)));
    EXPECT_EQ(failure.code(), c.code);
    EXPECT_FALSE(failure.outcomeUnknown());
  }
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_TRUE(journaledIds().empty());
}

TEST_F(ActivityJobsTest, AJobOfAnotherBindingIsRefused) {
  PendingActivityOperation other = job("op", {Request::RetryBatch{"b1"}});
  other.binding.generation = "gen_other";
  EXPECT_EQ(failure(session()->submitActivityOperation(other)).code(), "binding_mismatch");
  EXPECT_EQ(failure(session()->activityOperationReceipt(other)).code(), "binding_mismatch");
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ActivityJobsTest, BatchJobsSettleAtOnceAndLeaveTheJournal) {
  auto session = this->session();
  ActivityOperationReceipt receipt =
      run(session->submitActivityOperation(job("op_retry", {Request::RetryBatch{"b1"}})));
  EXPECT_EQ(receipt.status(), "accepted");
  EXPECT_TRUE(receipt.settled());
  EXPECT_TRUE(journaledIds().empty());
}

TEST_F(ActivityJobsTest, ARecapStaysJournaledUntilItsReceiptCompletes) {
  auto session = this->session();
  PendingActivityOperation recap = job("op_recap", {Request::Recap{}});
  EXPECT_EQ(run(session->submitActivityOperation(recap)).status(), "queued");
  EXPECT_EQ(journaledIds(), std::vector<std::string>{"op_recap"});

  ActivityOperationReceipt running = run(session->activityOperationReceipt(recap));
  EXPECT_EQ(running.status(), "running");
  EXPECT_FALSE(running.settled());
  EXPECT_EQ(run(session->pendingActivityOperations()), std::vector<PendingActivityOperation>{recap});

  ActivityOperationReceipt completed = run(session->activityOperationReceipt(recap));
  EXPECT_EQ(completed.status(), "completed");
  EXPECT_TRUE(journaledIds().empty());
  auto reads = requestsTo("v1/activity/recap/jobs/receipt");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].query, "generation=" + generation() + "&operationId=op_recap");
}

TEST_F(ActivityJobsTest, AJournaledJobIsPolledNotPostedAgain) {
  auto session = this->session();
  PendingActivityOperation recap = job("op_same", {Request::Recap{"week", std::nullopt}});
  run(session->submitActivityOperation(recap));
  run(session->submitActivityOperation(recap));
  EXPECT_EQ(requestsTo("v1/activity/recap/jobs").size(), 1u);
  EXPECT_EQ(requestsTo("v1/activity/recap/jobs/receipt").size(), 1u);

  // Another job under the same id is a conflict and sends nothing.
  backend.clearRequests();
  BackendFailure conflict =
      failure(session->submitActivityOperation(job("op_same", {Request::Recap{"today", std::nullopt}})));
  EXPECT_EQ(conflict.code(), "operation_conflict");
  EXPECT_FALSE(conflict.outcomeUnknown());
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ActivityJobsTest, ReceiptFaultsKeepTheJobWithTheOutcomeOfTheirRequest) {
  auto session = this->session();
  auto otherOperation = [&](const char* route) {
    backend.script(route, fake::FakeAnswer::domain(JSONValue::object({{"operationId", "op_other"},
                                                                      {"queuedBatchIds", JSONValue::Array{}},
                                                                      {"skipped", JSONValue::Array{}}})));
  };
  PendingActivityOperation retry = job("op_r", {Request::RetryBatch{"b1"}});

  otherOperation("v1/activity/reprocess");
  BackendFailure afterPost = failure(session->submitActivityOperation(retry));
  EXPECT_EQ(afterPost.code(), "invalid_activity_receipt");
  EXPECT_TRUE(afterPost.outcomeUnknown());
  EXPECT_EQ(journaledIds(), std::vector<std::string>{"op_r"});

  otherOperation("v1/activity/reprocess/receipt");
  BackendFailure afterRead = failure(session->activityOperationReceipt(retry));
  EXPECT_EQ(afterRead.code(), "invalid_activity_receipt");
  EXPECT_FALSE(afterRead.outcomeUnknown());

  // A failed post of any kind leaves the job for a later poll.
  backend.script("v1/activity/reprocess", fake::FakeAnswer::error(503, "unavailable"));
  PendingActivityOperation second = job("op_s", {Request::RetryBatch{"b2"}});
  EXPECT_EQ(failure(session->submitActivityOperation(second)).status(), 503);
  EXPECT_EQ(journaledIds(), (std::vector<std::string>{"op_r", "op_s"}));

  // A settled receipt whose finish fails says the journal was not written.
  items->fail(platform::FakeItemStore::Call::removeIfTag, -1);
  BackendFailure finish = failure(session->submitActivityOperation(job("op_f", {Request::RetryBatch{"b3"}})));
  EXPECT_EQ(finish.code(), "activity_journal_write_failed");
  EXPECT_TRUE(finish.outcomeUnknown());
  EXPECT_EQ(journaledIds(), (std::vector<std::string>{"op_f", "op_r", "op_s"}));

  run(session->forgetUncertainActivityOperation(second));
  EXPECT_EQ(journaledIds(), (std::vector<std::string>{"op_f", "op_r"}));
}

TEST_F(ActivityJobsTest, WithoutAJournalNothingIsSent) {
  auto session = this->session(false);
  PendingActivityOperation retry = job("op", {Request::RetryBatch{"b1"}});
  EXPECT_EQ(failure(session->pendingActivityOperations()).code(), "activity_journal_required");
  EXPECT_EQ(failure(session->submitActivityOperation(retry)).code(), "activity_journal_required");
  EXPECT_EQ(failure(session->forgetUncertainActivityOperation(retry)).code(), "activity_journal_required");
  EXPECT_TRUE(backend.requests().empty());
}

}  // namespace
}  // namespace kw::testing
