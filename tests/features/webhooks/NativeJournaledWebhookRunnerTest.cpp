// The webhook runner over a real folder, with the backend and the delivery
// as scripted closures that note the journal's phase at every call.

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/webhooks/NativeJournaledWebhookRunner.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "tests/features/webhooks/WebhookTestSupport.h"
#include "tests/support/files/FaultyFileCalls.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::failureCode;
using testing::finish;

const JSONValue unknown = JSONValue::object({{"status", "unknown"}});
const JSONValue delivered = JSONValue::object(
    {{"status", "sent"}, {"statusCode", 200}, {"outcome", "delivered"}, {"runId", nullptr}});

JSONValue taskValue(const std::string& taskId, const std::string& status = "pending") {
  return JSONValue::object({{"generation", "gen_1"},
                            {"taskId", taskId},
                            {"connectionId", "conn-1"},
                            {"eventId", "evt-" + taskId},
                            {"kind", "activity_card"},
                            {"body", "{\"card\":\"" + taskId + "\"}"},
                            {"timeoutMs", 25000},
                            {"status", status},
                            {"revision", 0},
                            {"attempts", 0},
                            {"createdAt", 1},
                            {"nextAt", 1},
                            {"attemptId", nullptr},
                            {"deadline", nullptr},
                            {"result", nullptr}});
}

// The backend's webhook queue and the receiver, as the runner sees them.
struct TaskBackend {
  explicit TaskBackend(std::filesystem::path file) : journal(std::move(file)) {}

  std::filesystem::path journal;
  std::vector<JSONValue> queue;
  // Each call with the journal's phase at that moment ("-" without one).
  std::vector<std::string> calls;
  std::optional<std::string> startSettles;     // answer start with this status
  std::optional<JSONValue> settledResult;      // and this result
  std::optional<std::string> refuseComplete;   // code thrown by complete
  std::optional<std::string> bodyOnStart;      // a body that differs
  std::function<void()> onStart;
  std::function<JSONValue()> deliverAnswer = [] { return delivered; };

  std::string phase() const {
    std::error_code error;
    if (!std::filesystem::exists(journal, error)) return "-";
    return parseJSON(testing::readFile(journal)).text("phase", "?");
  }
  JSONValue* find(const std::string& taskId) {
    for (JSONValue& task : queue) {
      if (task.text("taskId", "") == taskId) return &task;
    }
    return nullptr;
  }
  NativeWebhookRunner::Operations operations() {
    NativeWebhookRunner::Operations made;
    made.fetch = [this]() -> Task<std::vector<BackendWebhookTask>> {
      calls.push_back("fetch " + phase());
      std::vector<BackendWebhookTask> tasks;
      for (const JSONValue& task : queue) tasks.emplace_back(task);
      co_return tasks;
    };
    made.start = [this](std::string taskId, std::string attemptId) -> Task<BackendWebhookTask> {
      calls.push_back("start " + taskId + " " + phase());
      if (onStart) onStart();
      JSONValue& task = *find(taskId);
      JSONValue::Object& fields = *task.mutableObject();
      fields["attemptId"] = attemptId;
      fields["status"] = startSettles.value_or("running");
      if (settledResult) fields["result"] = *settledResult;
      JSONValue answer = task;
      if (bodyOnStart) (*answer.mutableObject())["body"] = *bodyOnStart;
      co_return BackendWebhookTask(answer);
    };
    made.complete = [this](std::string taskId, std::string attemptId, JSONValue result) -> Task<BackendWebhookTask> {
      calls.push_back("complete " + taskId + " " + writeJSON(result) + " " + phase());
      if (refuseComplete) throw BackendFailure(*refuseComplete);
      JSONValue& task = *find(taskId);
      JSONValue::Object& fields = *task.mutableObject();
      if (fields["attemptId"].text() != attemptId) throw BackendFailure("webhook_attempt_mismatch");
      fields["result"] = result;
      fields["status"] = result.text("status", "unknown") == "sent" ? "sent" : "unknown";
      co_return BackendWebhookTask(task);
    };
    made.deliver = [this](BackendWebhookTask task) -> Task<JSONValue> {
      calls.push_back("deliver " + task.taskId() + " " + phase());
      co_return deliverAnswer();
    };
    return made;
  }
};

class NativeJournaledWebhookRunnerTest : public ::testing::Test {
 protected:
  std::unique_ptr<NativeJournaledWebhookRunner> make(FileCalls& calls = FileCalls::system()) {
    return std::make_unique<NativeJournaledWebhookRunner>(testing::webhookBinding(), folder.path(),
                                                          backend.operations(), calls);
  }
  std::filesystem::path journal() const { return folder / "webhook-attempt.json"; }
  // A journal record for `taskId` in `phase`.
  std::string record(const std::string& taskId, const std::string& phase, std::optional<JSONValue> result,
                     const std::string& attemptId = "6F9619FF-8B86-D011-B42D-00C04FC964FF") const {
    JSONValue::Object fields{{"binding", testing::webhookBinding().json()},
                             {"task", taskValue(taskId)},
                             {"attemptId", JSONValue(attemptId)},
                             {"phase", JSONValue(phase)}};
    if (result) fields.emplace("result", *result);
    return writeJSON(JSONValue(std::move(fields)));
  }

  ManualExecutor executor;
  testing::TemporaryFolder folder;
  TaskBackend backend{folder / "webhook-attempt.json"};
};

// Each step happens under the journal phase that makes a crash safe: the
// start after "prepared", the one request after "executing", the report
// after "receipt", and the journal gone at the end.
TEST_F(NativeJournaledWebhookRunnerTest, JournalsEachStepBeforeItHappens) {
  backend.queue = {taskValue("t1"), taskValue("t2")};
  auto runner = make();
  finish(executor, runner->poll());
  const std::string report = "complete t1 " + writeJSON(delivered) + " receipt";
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"fetch -", "start t1 prepared", "deliver t1 executing", report,
                                                     "start t2 prepared", "deliver t2 executing",
                                                     "complete t2 " + writeJSON(delivered) + " receipt"}));
  EXPECT_FALSE(std::filesystem::exists(journal()));
  EXPECT_FALSE(runner->busy());
}

// Tasks that are not pending, and attempts the backend settled elsewhere,
// are never sent.
TEST_F(NativeJournaledWebhookRunnerTest, SendsNothingForSettledTasks) {
  backend.queue = {taskValue("running", "running"), taskValue("sent", "sent")};
  auto runner = make();
  finish(executor, runner->poll());
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"fetch -"}));

  backend.queue = {taskValue("t1")};
  backend.startSettles = "sent";
  EXPECT_EQ(finish(executor, runner->perform(BackendWebhookTask(backend.queue[0]))),
            JSONValue::object({{"status", "sent"}}));
  backend.queue = {taskValue("t2")};
  backend.settledResult = delivered;
  EXPECT_EQ(finish(executor, runner->perform(BackendWebhookTask(backend.queue[0]))), delivered);
  for (const std::string& call : backend.calls) EXPECT_EQ(call.rfind("deliver", 0), std::string::npos) << call;
  EXPECT_FALSE(std::filesystem::exists(journal()));
}

// Whatever the delivery does that is not a valid result is reported as
// unknown: the request may have reached the receiver.
TEST_F(NativeJournaledWebhookRunnerTest, ReportsAFailedDeliveryAsUnknown) {
  struct Case {
    const char* name;
    std::function<JSONValue()> answer;
  } cases[] = {
      {"delivery throws", []() -> JSONValue { throw BackendFailure("binding_mismatch"); }},
      {"result fails its check", [] { return JSONValue::object({{"status", "sent"}, {"statusCode", 200}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.queue = {taskValue("t1")};
    backend.calls.clear();
    backend.deliverAnswer = c.answer;
    auto runner = make();
    EXPECT_EQ(finish(executor, runner->perform(BackendWebhookTask(backend.queue[0]))), unknown);
    EXPECT_EQ(backend.calls.back(), "complete t1 {\"status\":\"unknown\"} receipt");
  }
}

TEST_F(NativeJournaledWebhookRunnerTest, DropsAReportTheBackendWillNeverTake) {
  backend.queue = {taskValue("t1")};
  backend.refuseComplete = "webhook_not_found";
  auto runner = make();
  EXPECT_EQ(failureCode(executor, runner->poll()), "webhook_not_found");
  EXPECT_FALSE(std::filesystem::exists(journal()));
  EXPECT_FALSE(runner->pending());
  backend.refuseComplete.reset();
  backend.queue = {taskValue("t2")};
  backend.calls.clear();
  finish(executor, runner->poll());
  EXPECT_EQ(backend.calls.front(), "fetch -");
}

// A report that failed on the way is repeated, with the same attempt and
// result, before anything new is fetched.
TEST_F(NativeJournaledWebhookRunnerTest, RepeatsAFailedReportFirst) {
  backend.queue = {taskValue("t1")};
  backend.refuseComplete = "network_error";
  auto runner = make();
  EXPECT_EQ(failureCode(executor, runner->poll()), "network_error");
  ASSERT_TRUE(runner->pending());
  EXPECT_EQ(runner->pending()->phase, "receipt");
  const std::string attempt = runner->pending()->attemptId;
  backend.refuseComplete.reset();
  backend.calls.clear();
  finish(executor, runner->poll());
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"complete t1 " + writeJSON(delivered) + " receipt", "fetch -"}));
  EXPECT_EQ(backend.queue[0].text("attemptId", ""), attempt);
}

// What a new runner does with the journal a stopped program left behind.
TEST_F(NativeJournaledWebhookRunnerTest, FinishesTheJournaledAttemptAfterARestart) {
  const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  struct Case {
    const char* phase;
    std::optional<JSONValue> result;
    std::vector<std::string> calls;
  } cases[] = {
      {"prepared", std::nullopt,
       {"start t1 prepared", "deliver t1 executing", "complete t1 " + writeJSON(delivered) + " receipt", "fetch -"}},
      // Possibly sent already: reported unknown, never sent again.
      {"executing", std::nullopt, {"complete t1 {\"status\":\"unknown\"} receipt", "fetch -"}},
      {"executing", delivered, {"complete t1 {\"status\":\"unknown\"} receipt", "fetch -"}},
      {"receipt", delivered, {"complete t1 " + writeJSON(delivered) + " receipt", "fetch -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    JSONValue queued = taskValue("t1");
    if (std::string(c.phase) != "prepared") {
      (*queued.mutableObject())["status"] = "running";
      (*queued.mutableObject())["attemptId"] = id;
    }
    backend.queue = {queued};
    backend.calls.clear();
    testing::writeFile(journal(), record("t1", c.phase, c.result, id));
    auto runner = make();
    finish(executor, runner->poll());
    EXPECT_EQ(backend.calls, c.calls);
    EXPECT_EQ(backend.queue[0].text("attemptId", ""), id);
    EXPECT_FALSE(std::filesystem::exists(journal()));
  }
}

TEST_F(NativeJournaledWebhookRunnerTest, RefusesAJournalItCannotTrust) {
  const std::string good = record("t1", "receipt", delivered);
  JSONValue foreignTask = parseJSON(good);
  (*(*foreignTask.mutableObject())["task"].mutableObject())["generation"] = "gen_2";
  JSONValue foreignBinding = parseJSON(good);
  (*foreignBinding.mutableObject())["binding"] = testing::webhookBinding("gen_2").json();
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> code;
  } cases[] = {
      {"1,048,576 bytes", good + std::string(1'048'576 - good.size(), ' '), std::nullopt},
      {"1,048,577 bytes", good + std::string(1'048'577 - good.size(), ' '), "invalid_webhook_journal"},
      {"receipt without a result", record("t1", "receipt", std::nullopt), "invalid_webhook_journal"},
      {"receipt with a null result", record("t1", "receipt", JSONValue()), "invalid_webhook_journal"},
      {"unknown phase", record("t1", "sending", std::nullopt), "invalid_webhook_journal"},
      {"attempt id not a UUID", record("t1", "prepared", std::nullopt, "attempt-1"), "invalid_webhook_journal"},
      {"task of another generation", writeJSON(foreignTask), "invalid_webhook_journal"},
      {"another binding", writeJSON(foreignBinding), "invalid_webhook_journal"},
      {"a result that fails its check", record("t1", "receipt", JSONValue::object({{"status", "bogus"}})),
       "invalid_webhook_result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeFile(journal(), c.bytes);
    std::optional<std::string> code;
    try {
      make();
    } catch (const BackendFailure& failure) {
      code = failure.code();
    }
    EXPECT_EQ(code, c.code);
  }
  std::filesystem::remove(journal());
  std::filesystem::create_directory(journal());
  EXPECT_THROW(make(), BackendFailure);
}

// perform() finishes a journaled attempt first: for the same task its
// result is the answer, for another task the given one runs next.
TEST_F(NativeJournaledWebhookRunnerTest, PerformFinishesTheJournaledAttemptFirst) {
  const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  JSONValue running = taskValue("t1", "running");
  (*running.mutableObject())["attemptId"] = id;
  backend.queue = {running, taskValue("t2")};
  testing::writeFile(journal(), record("t1", "receipt", delivered, id));
  EXPECT_EQ(finish(executor, make()->perform(BackendWebhookTask(taskValue("t1")))), delivered);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"complete t1 " + writeJSON(delivered) + " receipt"}));

  backend.queue[0] = running;
  backend.calls.clear();
  testing::writeFile(journal(), record("t1", "receipt", delivered, id));
  EXPECT_EQ(finish(executor, make()->perform(BackendWebhookTask(taskValue("t2")))), delivered);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"complete t1 " + writeJSON(delivered) + " receipt",
                                                     "start t2 prepared", "deliver t2 executing",
                                                     "complete t2 " + writeJSON(delivered) + " receipt"}));
}

// A failed write of "executing" sends nothing and leaves the attempt
// "prepared" in memory as on disk, so the next poll starts the same attempt
// again instead of being stuck until a restart.
TEST_F(NativeJournaledWebhookRunnerTest, AFailedExecutingWriteReturnsToPrepared) {
  testing::FaultyFileCalls disk;
  backend.queue = {taskValue("t1")};
  backend.onStart = [&] { disk.failWhileNamed({"rename"}, EIO); };
  auto runner = make(disk);
  EXPECT_EQ(failureCode(executor, runner->poll()), "webhook_journal_write_failed");
  ASSERT_TRUE(runner->pending());
  EXPECT_EQ(runner->pending()->phase, "prepared");
  const std::string attempt = runner->pending()->attemptId;
  EXPECT_EQ(backend.phase(), "prepared");

  disk.heal();
  backend.onStart = nullptr;
  finish(executor, runner->poll());
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"fetch -", "start t1 prepared", "start t1 prepared",
                                                     "deliver t1 executing",
                                                     "complete t1 " + writeJSON(delivered) + " receipt", "fetch -"}));
  EXPECT_EQ(backend.queue[0].text("attemptId", ""), attempt);
}

TEST_F(NativeJournaledWebhookRunnerTest, RefusesWhatDoesNotBelongToTheAttempt) {
  auto runner = make();
  JSONValue foreign = taskValue("t1");
  (*foreign.mutableObject())["generation"] = "gen_2";
  EXPECT_EQ(failureCode(executor, runner->perform(BackendWebhookTask(foreign))), "binding_mismatch");
  EXPECT_FALSE(std::filesystem::exists(journal()));

  backend.queue = {taskValue("t1")};
  backend.bodyOnStart = "{\"card\":\"changed\"}";
  EXPECT_EQ(failureCode(executor, runner->perform(BackendWebhookTask(backend.queue[0]))), "webhook_body_conflict");
  EXPECT_EQ(backend.phase(), "prepared");
  for (const std::string& call : backend.calls) EXPECT_EQ(call.rfind("deliver", 0), std::string::npos) << call;
}

TEST_F(NativeJournaledWebhookRunnerTest, RunsOnePollOrPerformAtATime) {
  backend.queue = {taskValue("t1")};
  auto operations = backend.operations();
  operations.deliver = [](BackendWebhookTask) -> Task<JSONValue> {
    co_await sleep(std::chrono::seconds(5));
    co_return delivered;
  };
  NativeJournaledWebhookRunner runner(testing::webhookBinding(), folder.path(), operations);
  auto first = spawn(executor, runner.poll());
  executor.runUntilIdle();
  ASSERT_TRUE(runner.busy());
  auto second = spawn(executor, runner.poll());
  executor.runUntilIdle();
  EXPECT_TRUE(second.isDone());
  EXPECT_EQ(failureCode(executor, runner.perform(BackendWebhookTask(taskValue("t2")))), "webhook_busy");
  executor.advance(std::chrono::seconds(5));
  executor.runUntilIdle();
  ASSERT_TRUE(first.isDone());
  first.get();
  EXPECT_FALSE(runner.busy());
}

}  // namespace
}  // namespace kw
