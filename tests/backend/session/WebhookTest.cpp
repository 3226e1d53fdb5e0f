#include <functional>

#include "support/json/JSON.h"
#include "tests/backend/session/JournaledSessionTesting.h"

namespace kw::testing {
namespace {

using Object = JSONValue::Object;

JSONValue changed(JSONValue value, const std::function<void(Object&)>& change) {
  change(*value.mutableObject());
  return value;
}

JSONValue policy() {
  return JSONValue::object(
      {{"enabled", true},
       {"connectionId", "conn-1"},
       {"preset", "generic"},
       {"detailLevel", "compact"},
       {"handlingInstructions", ""},
       {"openClawTarget", "agent"},
       {"openClawAgentId", ""},
       {"openClawChannel", ""},
       {"openClawTo", ""},
       {"scopes", JSONValue::object({{"activityCards", true}, {"dailyRecaps", false}, {"weeklyRecaps", true}})}});
}

JSONValue openClaw(const char* target, const char* channel, const char* to) {
  return changed(policy(), [&](Object& p) {
    p["preset"] = "openclaw";
    p["openClawTarget"] = target;
    p["openClawChannel"] = channel;
    p["openClawTo"] = to;
  });
}

JSONValue task(const std::function<void(Object&)>& change = {}) {
  JSONValue value = JSONValue::object({{"generation", "gen_1"},
                                       {"taskId", "task-1"},
                                       {"connectionId", "conn-1"},
                                       {"eventId", "card:42"},
                                       {"kind", "activity_card"},
                                       {"body", "{}"},
                                       {"timeoutMs", 25000},
                                       {"status", "running"},
                                       {"revision", 1},
                                       {"attempts", 0},
                                       {"createdAt", 1000},
                                       {"nextAt", 1000},
                                       {"attemptId", "att-1"},
                                       {"deadline", nullptr},
                                       {"result", nullptr}});
  if (change) change(*value.mutableObject());
  return value;
}

std::string code(const std::function<void()>& call) {
  try {
    call();
    return "ok";
  } catch (const BackendFailure& failure) {
    return failure.code();
  }
}

TEST(WebhookPolicyRule, MemberSetsValuesLengthsAndOpenClawChannels) {
  struct Case {
    const char* name;
    JSONValue policy;
    const char* expected;
  };
  const Case cases[] = {
      {"generic", policy(), "ok"},
      {"an eleventh key", changed(policy(), [](Object& p) { p["extra"] = 1; }), "invalid_domain_response"},
      {"scopes without weeklyRecaps",
       changed(policy(), [](Object& p) { p["scopes"].mutableObject()->erase("weeklyRecaps"); }),
       "invalid_domain_response"},
      {"detail level summary", changed(policy(), [](Object& p) { p["detailLevel"] = "summary"; }),
       "invalid_webhook_policy"},
      {"enabled as text", changed(policy(), [](Object& p) { p["enabled"] = "true"; }), "invalid_webhook_policy"},
      {"connection id with a space", changed(policy(), [](Object& p) { p["connectionId"] = "a b"; }),
       "invalid_webhook_policy"},
      {"instructions of 4,000 units",
       changed(policy(), [](Object& p) { p["handlingInstructions"] = std::string(4000, 'i'); }), "ok"},
      {"instructions of 4,001 units",
       changed(policy(), [](Object& p) { p["handlingInstructions"] = std::string(4001, 'i'); }),
       "invalid_webhook_policy"},
      {"openClawTo of 500", changed(policy(), [](Object& p) { p["openClawTo"] = std::string(500, 't'); }), "ok"},
      {"openClawTo of 501", changed(policy(), [](Object& p) { p["openClawTo"] = std::string(501, 't'); }),
       "invalid_webhook_policy"},
      {"agent, channel last", openClaw("agent", "last", "me"), "invalid_webhook_policy"},
      {"agent, channel last with spaces", openClaw("agent", " last\n", "me"), "invalid_webhook_policy"},
      {"agent, only a recipient", openClaw("agent", "", "me"), "invalid_webhook_policy"},
      {"agent, channel of spaces counts as empty", openClaw("agent", "   ", "me"), "invalid_webhook_policy"},
      {"agent, both empty", openClaw("agent", "", ""), "ok"},
      {"agent, both set", openClaw("agent", "telegram", "me"), "ok"},
      {"wake is not checked", openClaw("wake", "last", ""), "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code([&] { NativeBackendSession::validateWebhookPolicy(c.policy); }), c.expected) << c.name;
  }
}

TEST(WebhookTaskRule, TasksAndAttemptResults) {
  struct Case {
    const char* name;
    JSONValue value;
    const char* expected;
  };
  const Case tasks[] = {
      {"a running task", task(), "ok"},
      {"timeout 90 s", task([](Object& t) { t["timeoutMs"] = 90000; }), "ok"},
      {"timeout 30 s", task([](Object& t) { t["timeoutMs"] = 30000; }), "invalid_webhook_task"},
      {"no attempt", task([](Object& t) { t["attemptId"] = nullptr; }), "ok"},
      {"empty attempt id", task([](Object& t) { t["attemptId"] = ""; }), "invalid_webhook_task"},
      {"event id of 300 with spaces", task([](Object& t) { t["eventId"] = std::string(299, 'e') + " "; }), "ok"},
      {"event id of 301", task([](Object& t) { t["eventId"] = std::string(301, 'e'); }), "invalid_webhook_task"},
      {"blocked test", task([](Object& t) {
         t["kind"] = "test";
         t["status"] = "blocked";
       }),
       "ok"},
      {"status failed", task([](Object& t) { t["status"] = "failed"; }), "invalid_webhook_task"},
      {"no deadline member", task([](Object& t) { t.erase("deadline"); }), "invalid_domain_response"},
      {"body over 256 KiB", task([](Object& t) { t["body"] = std::string(262145, 'b'); }), "invalid_webhook_task"},
      {"a result of the wrong shape", task([](Object& t) {
         t["result"] = JSONValue::object({{"status", "lost"}});
       }),
       "invalid_webhook_result"},
  };
  for (const Case& c : tasks) EXPECT_EQ(code([&] { BackendWebhookTask checked(c.value); }), c.expected) << c.name;
  EXPECT_EQ(BackendWebhookTask(task([](Object& t) { t["timeoutMs"] = 90000; })).timeout(), std::chrono::seconds(90));
  EXPECT_FALSE(BackendWebhookTask(task([](Object& t) { t["attemptId"] = nullptr; })).attemptId());

  auto sent = [](JSONValue statusCode, JSONValue runId) {
    return JSONValue::object(
        {{"status", "sent"}, {"statusCode", statusCode}, {"outcome", "accepted"}, {"runId", runId}});
  };
  auto failed = [](const std::function<void(Object&)>& change) {
    return changed(JSONValue::object({{"status", "failed"}, {"code", "network_error"}}), change);
  };
  const Case results[] = {
      {"unknown", JSONValue::object({{"status", "unknown"}}), "ok"},
      {"unknown with a code", JSONValue::object({{"status", "unknown"}, {"code", "http_error"}}),
       "invalid_domain_response"},
      {"sent 204", sent(204, nullptr), "ok"},
      {"sent with a run id", sent(200, "run:1.a-b_c"), "ok"},
      {"sent 302", sent(302, nullptr), "invalid_webhook_result"},
      {"run id with a slash", sent(200, "a/b"), "invalid_webhook_result"},
      {"run id of 201", sent(200, std::string(201, 'r')), "invalid_webhook_result"},
      {"sent without outcome and run id", JSONValue::object({{"status", "sent"}, {"statusCode", 200}}),
       "invalid_domain_response"},
      {"failed, code only", failed([](Object&) {}), "ok"},
      {"failed, status 99", failed([](Object& r) { r["statusCode"] = 99; }), "invalid_webhook_result"},
      {"failed, status 600", failed([](Object& r) { r["statusCode"] = 600; }), "invalid_webhook_result"},
      {"failed, retry after a day", failed([](Object& r) { r["retryAfterMs"] = 86400000; }), "ok"},
      {"failed, retry after a day and 1 ms", failed([](Object& r) { r["retryAfterMs"] = 86400001; }),
       "invalid_webhook_result"},
      {"failed, an unlisted key", failed([](Object& r) { r["detail"] = "x"; }), "invalid_domain_response"},
      {"failed, an unknown code", failed([](Object& r) { r["code"] = "timeout"; }), "invalid_webhook_result"},
      {"no status", JSONValue::object({}), "invalid_webhook_result"},
  };
  for (const Case& c : results) {
    EXPECT_EQ(code([&] { BackendWebhookTask::validateResult(c.value); }), c.expected) << c.name;
  }
}

class WebhookOperations : public JournaledSessionTest {};

TEST_F(WebhookOperations, PolicyReadAndConfigureEcho) {
  const char* route = "v1/integrations/webhook";
  struct Read {
    const char* name;
    JSONValue answer;
    const char* expected;
  };
  const Read reads[] = {
      {"no policy yet", JSONValue::object({{"revision", 0}, {"policy", nullptr}}), "ok"},
      {"a policy", JSONValue::object({{"revision", 2}, {"policy", policy()}}), "ok"},
      {"revision -1", JSONValue::object({{"revision", -1}, {"policy", nullptr}}), "invalid_webhook_policy known"},
      {"revision 2.5", JSONValue::object({{"revision", 2.5}, {"policy", nullptr}}), "invalid_webhook_policy known"},
      {"no policy member", JSONValue::object({{"revision", 0}}), "invalid_domain_response known"},
  };
  for (const Read& c : reads) {
    answer(route, c.answer);
    EXPECT_EQ(outcome(session->webhookPolicy()), c.expected) << c.name;
  }

  // Once the POST was answered, every failed check of its receipt leaves
  // the change of unknown outcome, the member sets included.
  struct Configure {
    const char* name;
    JSONValue receipt;
    const char* expected;
  };
  const Configure receipts[] = {
      {"next revision, same policy", JSONValue::object({{"revision", 8}, {"policy", policy()}}), "ok"},
      {"same revision", JSONValue::object({{"revision", 7}, {"policy", policy()}}), "invalid_webhook_receipt unknown"},
      {"differs in enabled",
       JSONValue::object({{"revision", 8}, {"policy", changed(policy(), [](Object& p) { p["enabled"] = false; })}}),
       "invalid_webhook_receipt unknown"},
      {"an extra member", JSONValue::object({{"revision", 8}, {"policy", policy()}, {"x", 1}}),
       "invalid_domain_response unknown"},
      {"a broken policy",
       JSONValue::object({{"revision", 8}, {"policy", changed(policy(), [](Object& p) { p["preset"] = "x"; })}}),
       "invalid_webhook_policy unknown"},
  };
  for (const Configure& c : receipts) {
    backend.clearRequests();
    answer(route, c.receipt);
    EXPECT_EQ(outcome(session->configureWebhook(policy(), 7, "op-1")), c.expected) << c.name;
    auto posts = sent(route, "POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(body(posts[0]),
              JSONValue::object(
                  {{"generation", "gen_1"}, {"operationId", "op-1"}, {"expectedRevision", 7}, {"policy", policy()}}));
  }

  backend.clearRequests();
  EXPECT_EQ(outcome(session->configureWebhook(changed(policy(), [](Object& p) { p["detailLevel"] = "x"; }), 1, "op")),
            "invalid_webhook_policy known");
  EXPECT_EQ(outcome(session->configureWebhook(policy(), -1, "op")), "invalid_webhook_policy known");
  EXPECT_EQ(outcome(session->configureWebhook(policy(), 1, "op 1")), "invalid_webhook_policy known");
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(WebhookOperations, TasksListedStartedCompletedAndTested) {
  auto items = [](int count) {
    JSONValue::Array list;
    for (int i = 0; i < count; ++i) {
      list.push_back(task([&](Object& t) { t["taskId"] = "task-" + std::to_string(i); }));
    }
    return JSONValue::object({{"items", JSONValue(std::move(list))}});
  };
  struct Case {
    const char* name;
    JSONValue answer;
    const char* expected;
  };
  const Case pages[] = {
      {"four tasks", items(4), "ok"},
      {"none", items(0), "ok"},
      {"five tasks", items(5), "invalid_webhook_page known"},
      {"a task of another generation",
       JSONValue::object({{"items", JSONValue::array({task([](Object& t) { t["generation"] = "gen_0"; })})}}),
       "binding_mismatch known"},
      {"one task twice", JSONValue::object({{"items", JSONValue::array({task(), task()})}}), "binding_mismatch known"},
  };
  for (const Case& c : pages) {
    answer("v1/integrations/webhook/deliveries", c.answer);
    EXPECT_EQ(outcome(session->webhookDeliveries()), c.expected) << c.name;
  }

  const JSONValue sentResult =
      JSONValue::object({{"status", "sent"}, {"statusCode", 200}, {"outcome", "delivered"}, {"runId", nullptr}});
  const Case attempts[] = {
      {"the attempt echoed", task(), "ok"},
      {"another attempt", task([](Object& t) { t["attemptId"] = "att-2"; }), "invalid_webhook_receipt unknown"},
      {"no attempt", task([](Object& t) { t["attemptId"] = nullptr; }), "invalid_webhook_receipt unknown"},
      {"another task", task([](Object& t) { t["taskId"] = "task-2"; }), "invalid_webhook_receipt unknown"},
      {"a broken task", task([](Object& t) { t["timeoutMs"] = 1; }), "invalid_webhook_task unknown"},
      {"a task without deadline", task([](Object& t) { t.erase("deadline"); }), "invalid_domain_response unknown"},
  };
  for (const Case& c : attempts) {
    answer("v1/integrations/webhook/start", c.answer);
    EXPECT_EQ(outcome(session->startWebhook("task-1", "att-1")), c.expected) << c.name;
    answer("v1/integrations/webhook/result", c.answer);
    EXPECT_EQ(outcome(session->completeWebhook("task-1", "att-1", sentResult)), c.expected) << c.name;
  }
  EXPECT_EQ(body(sent("v1/integrations/webhook/result")[0]),
            JSONValue::object(
                {{"generation", "gen_1"}, {"taskId", "task-1"}, {"attemptId", "att-1"}, {"result", sentResult}}));

  const Case tests[] = {
      {"the test task", task([](Object& t) {
         t["kind"] = "test";
         t["eventId"] = "test:abc";
       }),
       "ok"},
      {"not of kind test", task([](Object& t) { t["eventId"] = "test:abc"; }), "invalid_webhook_receipt unknown"},
      {"another event", task([](Object& t) {
         t["kind"] = "test";
         t["eventId"] = "test:abd";
       }),
       "invalid_webhook_receipt unknown"},
  };
  for (const Case& c : tests) {
    answer("v1/integrations/webhook/test", c.answer);
    EXPECT_EQ(outcome(session->testWebhook("abc")), c.expected) << c.name;
  }

  answer("v1/integrations/webhook/delivery", task());
  EXPECT_EQ(outcome(session->webhookDelivery("task-1")), "ok");
  EXPECT_NE(sent("v1/integrations/webhook/delivery")[0].query.find("taskId=task-1"), std::string::npos);

  backend.clearRequests();
  EXPECT_EQ(outcome(session->completeWebhook("task-1", "att-1",
                                             JSONValue::object({{"status", "sent"}, {"statusCode", 200}}))),
            "invalid_domain_response known");
  EXPECT_EQ(outcome(session->startWebhook("task 1", "att-1")), "invalid_webhook_task known");
  EXPECT_EQ(outcome(session->startWebhook("task-1", "")), "invalid_webhook_task known");
  EXPECT_EQ(outcome(session->testWebhook("a.b")), "invalid_webhook_task known");
  EXPECT_EQ(outcome(session->webhookDelivery("")), "invalid_webhook_task known");
  EXPECT_TRUE(backend.requests().empty());
}

// Against the backend's own state: each configure moves the revision on by
// one, a stale revision is the backend's refusal, and a test task runs
// through its attempt to its result.
TEST_F(WebhookOperations, ConfigureAndATestDeliveryAgainstTheBackendState) {
  JSONValue first = run(session->configureWebhook(policy(), 0, "op-1"));
  EXPECT_EQ(first.number("revision", -1), 1);
  JSONValue second =
      run(session->configureWebhook(changed(policy(), [](Object& p) { p["enabled"] = false; }), 1, "op-2"));
  EXPECT_EQ(second.number("revision", -1), 2);
  EXPECT_EQ(run(session->webhookPolicy()), second);
  EXPECT_EQ(outcome(session->configureWebhook(policy(), 1, "op-3")), "webhook_revision_conflict known");

  BackendWebhookTask queued = run(session->testWebhook("abc"));
  EXPECT_EQ(queued.eventId(), "test:abc");
  EXPECT_EQ(run(session->webhookDeliveries()), std::vector<BackendWebhookTask>{queued});
  BackendWebhookTask started = run(session->startWebhook(queued.taskId(), "att-9"));
  EXPECT_EQ(started.attemptId(), "att-9");
  BackendWebhookTask done = run(session->completeWebhook(
      queued.taskId(), "att-9",
      JSONValue::object({{"status", "sent"}, {"statusCode", 202}, {"outcome", "accepted"}, {"runId", "run-1"}})));
  EXPECT_EQ(done.status(), "sent");
  EXPECT_TRUE(run(session->webhookDeliveries()).empty());
  expectNoViolations();
}

}  // namespace
}  // namespace kw::testing
