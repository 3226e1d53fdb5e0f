#include <gtest/gtest.h>

#include "tests/backend/session/SessionFixture.h"

namespace kw::testing {
namespace {

class CaptureCallsTest : public ClientSessionTest {
 protected:
  static RedactedScreenFact shot(std::string id, std::string text = "seen") {
    return RedactedScreenFact::make(std::move(id), 5, std::move(text), std::nullopt, "ab12", 1);
  }
  static ScreenCaptureBatch batch(std::string operationId, int facts = 2) {
    std::vector<RedactedScreenFact> list;
    for (int i = 0; i < facts; ++i) list.push_back(shot("s" + std::to_string(i)));
    return ScreenCaptureBatch::make(std::move(operationId), "src", 0, 10, list);
  }
  // A batch whose body for `generation` is exactly `bytes` long: nine large
  // screen facts, the last one padded to the byte.
  static ScreenCaptureBatch batchOfBodySize(const std::string& generation, std::size_t bytes) {
    auto make = [](std::size_t lastPadding) {
      std::vector<RedactedScreenFact> list;
      for (int i = 0; i < 8; ++i) list.push_back(shot("s" + std::to_string(i), std::string(60000, 'x')));
      // Three short lines first keep the summary fixed while the padding grows.
      list.push_back(shot("s8", "a\nb\nc\n" + std::string(lastPadding, 'y')));
      return ScreenCaptureBatch::make("op_big", "src", 0, 10, list);
    };
    std::size_t base = make(0).requestByteCount(generation);
    return make(bytes - base);
  }
};

TEST_F(CaptureCallsTest, UploadSendsTheBatchAndChecksItsReceipt) {
  auto session = this->session();
  ScreenCaptureReceipt receipt = run(session->submitScreenBatch(batch("op_1")));
  EXPECT_EQ(receipt.operationId(), "op_1");
  EXPECT_EQ(receipt.factIds().size(), 2u);
  auto posts = requestsTo("v1/activity/batches");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(parseJSON(posts[0].body), batch("op_1").wire(generation()));
  EXPECT_TRUE(posts[0].violations.empty());
}

TEST_F(CaptureCallsTest, TheBodyCapCountsTheBytesSent) {
  auto session = this->session();
  ScreenCaptureBatch atCap = batchOfBodySize(generation(), ScreenCaptureBatch::bodyCap);
  EXPECT_EQ(atCap.requestByteCount(generation()), 524288u);
  run(session->submitScreenBatch(atCap));
  auto posts = requestsTo("v1/activity/batches");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body.size(), 524288u);

  ScreenCaptureBatch over = batchOfBodySize(generation(), ScreenCaptureBatch::bodyCap + 1);
  EXPECT_EQ(failureCodeOf([&] { over.requestByteCount(generation()); }), "capture_batch_too_large");
  BackendFailure failure = this->failure(session->submitScreenBatch(over));
  EXPECT_EQ(failure.code(), "capture_batch_too_large");
  EXPECT_FALSE(failure.outcomeUnknown());
  EXPECT_EQ(requestsTo("v1/activity/batches").size(), 1u);
}

TEST_F(CaptureCallsTest, UploadAnswersThatFailTheirChecksLeaveTheOutcomeUnknown) {
  auto answer = [](JSONValue factIds, const char* operationId = "op_1") {
    return fake::FakeAnswer::domain(
        JSONValue::object({{"operationId", operationId}, {"batchId", "b1"}, {"factIds", std::move(factIds)}}));
  };
  auto hundred = [] {
    JSONValue::Array ids;
    for (int i = 0; i < 100; ++i) ids.emplace_back("f" + std::to_string(i));
    return JSONValue(std::move(ids));
  };
  JSONValue::Array many = hundred().values();
  many.emplace_back("f100");
  fake::FakeAnswer extra = answer(JSONValue::array({"a", "b"}));
  extra.json.mutableObject()->emplace("note", "x");
  struct Case {
    const char* name;
    fake::FakeAnswer answer;
    const char* code;
  };
  const Case cases[] = {
      {"one fact id fewer", answer(JSONValue::array({"a"})), "invalid_capture_receipt"},
      {"another operation", answer(JSONValue::array({"a", "b"}), "op_2"), "invalid_capture_receipt"},
      {"no fact ids", answer(JSONValue::array({})), "invalid_capture_response"},
      {"101 fact ids", answer(JSONValue(many)), "invalid_capture_response"},
      {"equal fact ids", answer(JSONValue::array({"a", "a"})), "invalid_capture_response"},
      {"fact id with a dot", answer(JSONValue::array({"a", "b.c"})), "invalid_capture_response"},
      {"a further member", extra, "invalid_capture_response"},
  };
  auto session = this->session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script("v1/activity/batches", c.answer);
    expectOutcome(executor, session->submitScreenBatch(batch("op_1")), Expected(c.code, std::nullopt, true));
  }
  backend.script("v1/activity/batches", answer(hundred(), "op_100"));
  EXPECT_EQ(run(session->submitScreenBatch(batch("op_100", 100))).factIds().size(), 100u);
}

TEST_F(CaptureCallsTest, AnUploadOfUnknownOutcomeSettlesThroughItsReceipt) {
  auto session = this->session();
  // Stored, then the answer is cut.
  backend.dropAnswerOfRequest(1);
  BackendFailure cut = failure(session->submitScreenBatch(batch("op_cut")));
  EXPECT_TRUE(cut.outcomeUnknown()) << cut.code();
  ScreenCaptureReceipt receipt = run(session->screenCaptureReceipt("op_cut"));
  EXPECT_EQ(receipt.operationId(), "op_cut");
  EXPECT_EQ(receipt.factIds().size(), 2u);
  EXPECT_EQ(requestsTo("v1/activity/receipt").back().query, "generation=" + generation() + "&operationId=op_cut");

  // Lost on the way, before it was stored: the receipt route knows nothing
  // of it, and the same batch goes again under the same id.
  backend.script("v1/activity/batches", fake::FakeAnswer::error(502, "bad_gateway"));
  EXPECT_EQ(failure(session->submitScreenBatch(batch("op_lost"))).status(), 502);
  BackendFailure unknown = failure(session->screenCaptureReceipt("op_lost"));
  EXPECT_EQ(unknown.status(), 404);
  EXPECT_FALSE(unknown.outcomeUnknown());
  run(session->submitScreenBatch(batch("op_lost")));
  run(session->submitScreenBatch(batch("op_lost")));

  auto posts = requestsTo("v1/activity/batches");
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[1].body, posts[2].body);
  EXPECT_EQ(posts[2].body, posts[3].body);
  backend.withActivity([&](fake::FakeActivityPlane& activity) {
    EXPECT_EQ(activity.batches.size(), 2u);
    EXPECT_EQ(activity.batches.at("op_lost").body, posts[1].body);
  });
}

TEST_F(CaptureCallsTest, ReceiptQueries) {
  auto session = this->session();
  expectOutcome(executor, session->screenCaptureReceipt(std::string(129, 'o')), Expected("invalid_capture_query"));
  EXPECT_TRUE(backend.requests().empty());

  backend.script("v1/activity/receipt",
                 fake::FakeAnswer::domain(JSONValue::object(
                     {{"operationId", "op_x"}, {"batchId", "b1"}, {"factIds", JSONValue::array({"f"})}})));
  expectOutcome(executor, session->screenCaptureReceipt("op_y"), Expected("invalid_capture_receipt"));
  backend.script("v1/activity/receipt",
                 fake::FakeAnswer::domain(JSONValue::object(
                     {{"operationId", "op_y"}, {"batchId", "b1"}, {"factIds", JSONValue::array({})}})));
  expectOutcome(executor, session->screenCaptureReceipt("op_y"), Expected("invalid_capture_response"));
}

TEST_F(CaptureCallsTest, ThePermissionSwitchSendsItsRevision) {
  auto session = this->session();
  backend.withActivity([](fake::FakeActivityPlane& activity) { activity.captureRevision = 7; });
  ScreenCapturePermission before = run(session->screenCapturePermission());
  EXPECT_EQ(before.revision(), 7);
  EXPECT_FALSE(before.enabled());

  ScreenCapturePermission after = run(session->setScreenCapturePermission(true, 7, "op_on"));
  EXPECT_TRUE(after.enabled());
  EXPECT_EQ(after.revision(), 8);
  auto posts = requestsTo("v1/activity/capture");
  ASSERT_EQ(posts.back().method, "POST");
  EXPECT_EQ(parseJSON(posts.back().body),
            JSONValue::object(
                {{"generation", generation()}, {"operationId", "op_on"}, {"expectedRevision", 7}, {"enabled", true}}));

  backend.clearRequests();
  expectOutcome(executor, session->setScreenCapturePermission(true, -1, "op"), Expected("invalid_capture_permission"));
  expectOutcome(executor, session->setScreenCapturePermission(true, 1, std::string(129, 'o')),
                Expected("invalid_capture_permission"));
  EXPECT_TRUE(backend.requests().empty());

  backend.script("v1/activity/capture",
                 fake::FakeAnswer::domain(JSONValue::object({{"revision", 9}, {"enabled", false}})));
  expectOutcome(executor, session->setScreenCapturePermission(true, 8, "op_2"),
                Expected("invalid_capture_response", std::nullopt, true));
  backend.script("v1/activity/capture",
                 fake::FakeAnswer::domain(JSONValue::object({{"revision", 9}, {"enabled", false}, {"x", 1}})));
  expectOutcome(executor, session->screenCapturePermission(), Expected("invalid_capture_response"));
}

TEST_F(CaptureCallsTest, TheIntakeSwitchKeepsTheScreenSwitch) {
  auto session = this->session();
  backend.withActivity([](fake::FakeActivityPlane& activity) {
    activity.captureRevision = 4;
    activity.captureEnabled = false;
  });
  ScreenCapturePermission after = run(session->setExternalAgentPermission(true, "op_intake"));
  EXPECT_TRUE(after.externalAgentEnabled());
  EXPECT_FALSE(after.enabled());
  auto posts = requestsTo("v1/activity/capture");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].method, "GET");
  EXPECT_EQ(parseJSON(posts[1].body), JSONValue::object({{"generation", generation()},
                                                         {"operationId", "op_intake"},
                                                         {"expectedRevision", 4},
                                                         {"enabled", false},
                                                         {"externalAgentEnabled", true}}));

  backend.script("v1/activity/capture",
                 fake::FakeAnswer::domain(JSONValue::object({{"revision", 5}, {"enabled", true}})));
  backend.script("v1/activity/capture", fake::FakeAnswer::domain(JSONValue::object(
                                            {{"revision", 6}, {"enabled", true}, {"externalAgentEnabled", false}})));
  expectOutcome(executor, session->setExternalAgentPermission(true, "op_2"),
                Expected("invalid_capture_response", std::nullopt, true));
  backend.script("v1/activity/capture", fake::FakeAnswer::domain(JSONValue::object({{"revision", -1}})));
  expectOutcome(executor, session->setExternalAgentPermission(true, "op_3"), Expected("invalid_capture_response"));
}

TEST_F(CaptureCallsTest, AgentFactsGoAsOneFactBatches) {
  auto session = this->session();
  auto fact = NativeExternalAgentFact::make("agent_7", 99, "Claude Code", "stop", "summary", std::nullopt, "ws", "w");
  ScreenCaptureReceipt receipt = run(session->submitExternalAgentFact(fact));
  EXPECT_EQ(receipt.factIds().size(), 1u);
  EXPECT_EQ(parseJSON(requestsTo("v1/activity/batches").back().body), fact.wire(generation()));

  auto answer = [](JSONValue ids, const char* operationId) {
    return fake::FakeAnswer::domain(
        JSONValue::object({{"operationId", operationId}, {"batchId", "b"}, {"factIds", std::move(ids)}}));
  };
  for (auto scripted : {answer(JSONValue::array({"a", "b"}), "agent_7"), answer(JSONValue::array({"a"}), "other"),
                        answer(JSONValue::array({}), "agent_7")}) {
    backend.script("v1/activity/batches", scripted);
    expectOutcome(executor, session->submitExternalAgentFact(fact),
                  Expected("invalid_capture_receipt", std::nullopt, true));
  }
}

TEST_F(CaptureCallsTest, AgentWaitForms) {
  auto waiting = [](std::function<void(JSONValue::Object&)> change = {}) {
    JSONValue::Object request{{"action", "waiting"},   {"operationId", "op"},    {"waitId", "w1"},
                              {"sessionId", "s1"},     {"actor", "Claude Code"}, {"kind", "permission"},
                              {"workspaceLabel", "r"}, {"actionSummary", ""},    {"occurredAt", 1000}};
    if (change) change(request);
    return JSONValue(std::move(request));
  };
  const JSONValue clear = JSONValue::object({{"action", "clear"}, {"operationId", "op"}, {"waitId", "w1"}});
  struct Case {
    const char* name;
    JSONValue request;
    const char* code;  // "" when sent
  };
  const Case cases[] = {
      {"waiting", waiting(), ""},
      {"clear", clear, ""},
      {"clear with a session",
       JSONValue::object({{"action", "clear"}, {"operationId", "op"}, {"waitId", "w1"}, {"sessionId", "s"}}),
       "invalid_domain_response"},
      {"waiting without a time", waiting([](auto& r) { r.erase("occurredAt"); }), "invalid_domain_response"},
      {"fractional time", waiting([](auto& r) { r["occurredAt"] = 1.5; }), "invalid_agent_wait"},
      {"negative time", waiting([](auto& r) { r["occurredAt"] = -1; }), "invalid_agent_wait"},
      {"time of 2^53", waiting([](auto& r) { r["occurredAt"] = JSONValue(std::int64_t{9007199254740992}); }),
       "invalid_agent_wait"},
      {"actor in other case", waiting([](auto& r) { r["actor"] = "claude code"; }), "invalid_agent_wait"},
      {"summary of 161 units", waiting([](auto& r) { r["actionSummary"] = std::string(161, 's'); }),
       "invalid_agent_wait"},
      {"empty label", waiting([](auto& r) { r["workspaceLabel"] = ""; }), "invalid_agent_wait"},
      {"another action", JSONValue::object({{"action", "stop"}, {"operationId", "op"}, {"waitId", "w1"}}),
       "invalid_agent_wait"},
  };
  auto session = this->session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    expectOutcome(executor, session->submitAgentWait(c.request), Expected(c.code));
    auto posts = requestsTo("v1/agent-waits");
    if (std::string_view(c.code).empty()) {
      ASSERT_EQ(posts.size(), 1u);
      JSONValue expected = c.request;
      expected.mutableObject()->emplace("generation", generation());
      EXPECT_EQ(parseJSON(posts[0].body), expected);
    } else {
      EXPECT_TRUE(posts.empty());
    }
  }
}

TEST_F(CaptureCallsTest, AgentWaitReceipts) {
  auto receipt = [](JSONValue status, const char* waitId = "w1") {
    return fake::FakeAnswer::domain(
        JSONValue::object({{"operationId", "op"}, {"waitId", waitId}, {"status", std::move(status)}}));
  };
  fake::FakeAnswer extra = receipt("accepted");
  extra.json.mutableObject()->emplace("more", true);
  struct Case {
    const char* name;
    fake::FakeAnswer answer;
    Expected expected;
  };
  const Case cases[] = {
      {"accepted", receipt("accepted"), Expected()},
      {"suppressed", receipt("suppressed"), Expected()},
      {"unknown status", receipt("done"), Expected("invalid_agent_wait_receipt", std::nullopt, true)},
      {"numeric status", receipt(1), Expected("invalid_agent_wait_receipt", std::nullopt, true)},
      {"another wait", receipt("accepted", "w2"), Expected("invalid_agent_wait_receipt", std::nullopt, true)},
      {"a further member", extra, Expected("invalid_domain_response", std::nullopt, true)},
  };
  auto session = this->session();
  const JSONValue clear = JSONValue::object({{"action", "clear"}, {"operationId", "op"}, {"waitId", "w1"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script("v1/agent-waits", c.answer);
    expectOutcome(executor, session->submitAgentWait(clear), c.expected);
  }
}

}  // namespace
}  // namespace kw::testing
