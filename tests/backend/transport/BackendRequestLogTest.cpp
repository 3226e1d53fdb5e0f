#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tests/backend/transport/BackendClientFixture.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/support/log/RuntimeLogFixture.h"

namespace kw {
namespace {

using fake::FakeAnswer;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::Expected;
using testing::expectOutcome;

// The request log under a virtual uptime clock: the executor's clock says
// how long a request took, and the same clock drives the log's folding.
class BackendRequestLog : public testing::BackendClientTest {
 protected:
  testing::TemporaryFolder profile;
  std::shared_ptr<NativeRuntimeLog> log = makeLog();
  std::shared_ptr<BackendClient> logged = client({}, log);

  std::shared_ptr<NativeRuntimeLog> makeLog() {
    NativeRuntimeLog::Environment environment;
    environment.clock = &executor.virtualClock();
    return std::make_shared<NativeRuntimeLog>(profile.path(), "debug.log", environment);
  }

  // Runs the call, letting `took` of virtual time pass while the backend
  // holds its answer.
  template <class T>
  TaskHandle<T> run(Task<T> call, Clock::Duration took) {
    auto handle = spawn(executor, std::move(call));
    executor.runUntilIdle();  // sent, waiting for the head
    executor.virtualClock().advance(took);
    backend.release();
    EXPECT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    return handle;
  }

  static FakeAnswer held(FakeAnswer answer) {
    answer.held = true;
    return answer;
  }

  std::vector<JSONValue> records() {
    NativeRuntimeLog::flush();
    std::vector<JSONValue> result;
    std::istringstream lines(testing::readFile(profile / "logs" / "debug.log"));
    for (std::string line; std::getline(lines, line);) result.push_back(parseJSON(line));
    return result;
  }
  static std::vector<std::string> events(const std::vector<JSONValue>& lines) {
    std::vector<std::string> names;
    for (const auto& line : lines) names.push_back(line.text("event", "") + "@" + line.text("levelLabel", ""));
    return names;
  }
};

TEST_F(BackendRequestLog, AFastReadIsOnlyFoldedIntoTheMinutesSummary) {
  backend.setDefault("v1/activity/review", held(FakeAnswer::domain(JSONValue::object({}))));
  run(logged->application("v1/activity/review", {}, std::nullopt), milliseconds(200));
  run(logged->application("v1/activity/review", {}, std::nullopt), milliseconds(300));
  EXPECT_TRUE(records().empty());

  executor.virtualClock().advance(seconds(61));
  log->write("info", "probe.tick", {});  // any later line closes a summary older than a minute
  std::vector<JSONValue> lines = records();
  ASSERT_EQ(events(lines), (std::vector<std::string>{"http.summary@info", "probe.tick@info"}));
  EXPECT_EQ(lines[0].text("route", ""), "activity");
  EXPECT_EQ(lines[0].number("count", 0), 2);
  EXPECT_EQ(lines[0].number("maxDurationMs", 0), 300);
}

TEST_F(BackendRequestLog, ASlowReadAndEveryWriteAreLoggedWhole) {
  backend.setDefault("v1/activity/review", held(FakeAnswer::domain(JSONValue::object({{"status", "queued"}}))));
  run(logged->application("v1/activity/review", {}, std::nullopt), milliseconds(1500));
  run(logged->application("v1/activity/review", {}, JSONValue::object({{"x", 1}})), milliseconds(5));
  std::vector<JSONValue> lines = records();
  ASSERT_EQ(events(lines), (std::vector<std::string>{"http.started@info", "http.completed@info", "http.started@info",
                                                     "http.completed@info"}));
  EXPECT_EQ(lines[1].number("durationMs", 0), 1500);
  EXPECT_EQ(lines[1].text("method", ""), "GET");
  EXPECT_EQ(lines[1].text("route", ""), "activity");
  EXPECT_EQ(lines[1].text("status", ""), "queued");
  EXPECT_EQ(lines[0].text("requestId", ""), lines[1].text("requestId", ""));
  EXPECT_EQ(*backend.requests()[0].header("X-Request-Id"), lines[0].text("requestId", ""));
  EXPECT_EQ(lines[3].text("method", ""), "POST");
  EXPECT_NE(lines[2].text("requestId", ""), lines[0].text("requestId", ""));
}

TEST_F(BackendRequestLog, FailedReceiptsAndFailuresAtTheirLevels) {
  backend.script("v1/chat/jobs/op_42", held(FakeAnswer::domain(JSONValue::object({{"status", "failed"}}))));
  run(logged->application("v1/chat/jobs/op_42", {}, std::nullopt), milliseconds(10));

  backend.script("v1/deliveries/claim", held(FakeAnswer::error(409, "claim_lost")));
  backend.script("v1/deliveries/claim", held(FakeAnswer::error(409, "other_conflict")));
  backend.script("v1/deliveries/claim", held(FakeAnswer::error(500, "boom")));
  for (int i = 0; i < 3; ++i)
    run(logged->application("v1/deliveries/claim", {}, JSONValue::object({})), milliseconds(10));

  std::vector<JSONValue> lines = records();
  ASSERT_EQ(events(lines), (std::vector<std::string>{"http.started@info", "http.receipt.failed@error",
                                                     "http.started@info", "http.failed@info", "http.started@info",
                                                     "http.failed@error", "http.started@info", "http.failed@error"}));
  EXPECT_EQ(lines[1].text("operationId", ""), "op_42");
  EXPECT_EQ(lines[1].text("route", ""), "chat");
  EXPECT_EQ(lines[3].text("code", ""), "claim_lost");
  EXPECT_EQ(lines[3].number("httpStatus", 0), 409);
  EXPECT_EQ(lines[3].flag("outcomeUnknown", true), false);
  EXPECT_EQ(lines[7].flag("outcomeUnknown", false), true);
  EXPECT_EQ(lines[3].text("route", ""), "deliveries");
}

TEST_F(BackendRequestLog, OperationIdsComeOnlyFromSafeIds) {
  backend.setDefault("v1/chat/jobs/op.bad", held(FakeAnswer::withJSON(JSONValue::object({}))));
  backend.setDefault("v1/chat/jobs",
                     held(FakeAnswer::withJSON(JSONValue::object({{"operationId", "op_from_answer"}}))));
  auto raw = [&](const std::string& route, std::optional<std::string> body) {
    HttpRequest request =
        BackendClient::standardRequest(body ? "POST" : "GET", backend.endpoint() + route, token(), "en", body);
    return BackendClient::response(request, logged->session(), body.has_value(), BackendClient::defaultAnswerCap,
                                   nullptr);
  };
  run(raw("v1/chat/jobs/op.bad", std::nullopt), milliseconds(1500));
  run(raw("v1/chat/jobs", std::string(R"({"operationId":"op_in_body"})")), milliseconds(1));
  std::vector<JSONValue> lines = records();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_FALSE(lines[0].find("operationId"));
  EXPECT_FALSE(lines[1].find("operationId"));
  EXPECT_EQ(lines[2].text("operationId", ""), "op_in_body");
  EXPECT_EQ(lines[3].text("operationId", ""), "op_from_answer");
}

TEST_F(BackendRequestLog, CancellationAndTransportFailuresAreLoggedWithoutSecrets) {
  auto cancelled = spawn(executor, logged->application("v1/settings", {}, JSONValue::object({{"secret", "s3cr3t"}})));
  cancelled.cancel();
  ASSERT_TRUE(executor.runUntil([&] { return cancelled.isDone(); }));
  backend.script("v1/settings", held(FakeAnswer::of(FakeAnswer::Fault::notHTTP)));
  run(logged->application("v1/settings", {}, std::nullopt), milliseconds(3));

  std::vector<JSONValue> lines = records();
  ASSERT_EQ(events(lines), (std::vector<std::string>{"http.started@info", "http.failed@error", "http.started@info",
                                                     "http.failed@error"}));
  EXPECT_EQ(lines[1].text("code", ""), "cancelled_locally");
  EXPECT_EQ(lines[1].flag("outcomeUnknown", false), true);
  EXPECT_EQ(lines[3].text("code", ""), "invalid_response");
  const std::string file = testing::readFile(profile / "logs" / "debug.log");
  EXPECT_EQ(file.find(token()), std::string::npos);
  EXPECT_EQ(file.find("s3cr3t"), std::string::npos);
}

TEST_F(BackendRequestLog, NothingIsLoggedWithoutARuntimeLog) {
  backend.setDefault("v1/settings", FakeAnswer::error(500, "boom"));
  expectOutcome(executor, client()->application("v1/settings", {}, std::nullopt), {"boom", 500});
  NativeRuntimeLog::flush();
  EXPECT_FALSE(std::filesystem::exists(profile / "logs" / "debug.log"));
}

}  // namespace
}  // namespace kw
