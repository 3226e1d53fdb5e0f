#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json/JSON.h"
#include "tests/backend/failure/BackendFailureTesting.h"
#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {
namespace {

using Object = JSONValue::Object;
using fake::FakeAnswer;

// A valid task of generation `generation`, changed by `change`.
JSONValue task(const std::string& generation, const std::string& taskId,
               const std::function<void(Object&)>& change = {}) {
  JSONValue value = JSONValue::object({{"generation", generation},
                                       {"operationId", "op-" + taskId},
                                       {"taskId", taskId},
                                       {"index", 0},
                                       {"capability", "browser.read"},
                                       {"mode", "light"},
                                       {"url", "https://example.com/a?b=1"},
                                       {"deadline", JSONValue(std::int64_t{1700000000000})}});
  if (change) change(*value.mutableObject());
  return value;
}

TEST(BackendDeviceReadTaskTest, TheReaderTakesExactlyTheEightMembersEachByItsRule) {
  struct Case {
    std::string name;
    std::function<void(Object&)> change;
    std::string expected;
  };
  const std::string longest(128, 't');
  const std::vector<Case> cases = {
      {"valid", {}, "ok"},
      {"extra note", [](Object& t) { t["note"] = "x"; }, "invalid_chat_wire"},
      {"missing deadline", [](Object& t) { t.erase("deadline"); }, "invalid_chat_wire"},
      {"index 0", [](Object& t) { t["index"] = 0; }, "ok"},
      {"index 15", [](Object& t) { t["index"] = 15; }, "ok"},
      {"index 16", [](Object& t) { t["index"] = 16; }, "invalid_device_read"},
      {"index 1.5", [](Object& t) { t["index"] = 1.5; }, "invalid_device_read"},
      {"index -1", [](Object& t) { t["index"] = -1; }, "invalid_device_read"},
      {"index as text", [](Object& t) { t["index"] = "1"; }, "invalid_device_read"},
      {"taskId of 128", [&](Object& t) { t["taskId"] = longest; }, "ok"},
      {"taskId of 129", [&](Object& t) { t["taskId"] = longest + "t"; }, "invalid_device_read"},
      {"taskId with a space", [](Object& t) { t["taskId"] = "a b"; }, "invalid_device_read"},
      {"taskId with a dot", [](Object& t) { t["taskId"] = "a.b"; }, "invalid_device_read"},
      {"taskId with a non-ASCII letter", [](Object& t) { t["taskId"] = "t\xC3\xA4sk"; }, "invalid_device_read"},
      {"empty generation", [](Object& t) { t["generation"] = ""; }, "invalid_device_read"},
      {"null operationId", [](Object& t) { t["operationId"] = nullptr; }, "invalid_device_read"},
      {"capability in capitals", [](Object& t) { t["capability"] = "Browser.read"; }, "invalid_device_read"},
      {"mode browser", [](Object& t) { t["mode"] = "browser"; }, "ok"},
      {"mode in capitals", [](Object& t) { t["mode"] = "Light"; }, "invalid_device_read"},
      {"ftp url", [](Object& t) { t["url"] = "ftp://example.com/"; }, "invalid_device_read"},
      {"url with a user", [](Object& t) { t["url"] = "https://me@example.com/"; }, "invalid_device_read"},
      {"loopback url (the address policy's question)", [](Object& t) { t["url"] = "http://127.0.0.1:8080/"; }, "ok"},
      {"deadline 0", [](Object& t) { t["deadline"] = 0; }, "ok"},
      {"deadline 2^53 - 1", [](Object& t) { t["deadline"] = JSONValue(std::int64_t{9007199254740991}); }, "ok"},
      {"deadline 2^53", [](Object& t) { t["deadline"] = 9007199254740992.0; }, "invalid_device_read"},
      {"deadline 0.5", [](Object& t) { t["deadline"] = 0.5; }, "invalid_device_read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readOutcome([&] { BackendDeviceReadTask::fromJSON(task("g", "t1", c.change)); }), c.expected);
  }
  EXPECT_EQ(readOutcome([] { BackendDeviceReadTask::fromJSON(JSONValue::array({1})); }), "invalid_chat_wire");

  // The journal's form reads back to an equal task, through JSON text too.
  BackendDeviceReadTask read = BackendDeviceReadTask::fromJSON(task("g", "t1", [](Object& t) { t["index"] = 3; }));
  EXPECT_EQ(read.index, 3);
  EXPECT_EQ(read.deadline, 1700000000000.0);
  EXPECT_EQ(BackendDeviceReadTask::fromJSON(parseJSON(writeJSON(read.json()))), read);
  BackendDeviceReadTask other = read;
  other.mode = "browser";
  EXPECT_FALSE(other == read);
}

TEST(BackendDeviceReadTaskTest, OutcomesHaveOneOfTwoShapes) {
  const std::string html(262144, 'h');
  auto complete = [](JSONValue finalUrl, JSONValue page) {
    return JSONValue::object({{"status", "complete"}, {"finalUrl", std::move(finalUrl)}, {"html", std::move(page)}});
  };
  struct Case {
    std::string name;
    JSONValue outcome;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"complete, empty page", complete("https://example.com/", ""), "ok"},
      {"complete, largest page", complete("https://example.com/", html), "ok"},
      {"complete, a byte too many", complete("https://example.com/", html + "h"), "invalid_device_read_result"},
      // Bytes, not characters: 65,537 four-byte characters pass 262,144.
      {"complete, multi-byte page",
       complete("https://example.com/",
                [] {
                  std::string page;
                  for (int i = 0; i < 65537; ++i) page += "\xF0\x9F\x98\x80";
                  return JSONValue(page);
                }()),
       "invalid_device_read_result"},
      {"complete, bad final address", complete("file:///etc/passwd", ""), "invalid_device_read_result"},
      {"complete, html not text", complete("https://example.com/", nullptr), "invalid_device_read_result"},
      {"complete with title",
       JSONValue::object({{"status", "complete"}, {"finalUrl", "https://e.com/"}, {"html", ""}, {"title", "t"}}),
       "invalid_domain_response"},
      {"complete with a code", JSONValue::object({{"status", "complete"}, {"code", "read_failed"}}),
       "invalid_domain_response"},
      {"failed, execution unknown", JSONValue::object({{"status", "failed"}, {"code", "execution_unknown"}}), "ok"},
      {"failed, device unavailable", JSONValue::object({{"status", "failed"}, {"code", "device_unavailable"}}), "ok"},
      {"failed, unknown code", JSONValue::object({{"status", "failed"}, {"code", "timeout"}}),
       "invalid_device_read_result"},
      {"failed without a code", JSONValue::object({{"status", "failed"}}), "invalid_domain_response"},
      {"other status", JSONValue::object({{"status", "partial"}, {"code", "read_failed"}}),
       "invalid_device_read_result"},
      {"not an object", JSONValue("complete"), "invalid_domain_response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readOutcome([&] { NativeBackendSession::validateDeviceReadOutcome(c.outcome); }), c.expected);
  }
}

class DeviceReadTest : public SessionTest {
 protected:
  void queue(JSONValue::Array tasks) {
    backend.withDevices([&](fake::FakeDevicePlane& devices) { devices.reads = std::move(tasks); });
  }
  JSONValue::Array tasks(int count) {
    JSONValue::Array list;
    for (int i = 0; i < count; ++i) list.push_back(task(generation(), "task-" + std::to_string(i)));
    return list;
  }
  static JSONValue failed() { return JSONValue::object({{"status", "failed"}, {"code", "read_failed"}}); }
};

TEST_F(DeviceReadTest, FetchesTheQueuedTasksInOrderAndHandsAnOutcomeBack) {
  auto s = session();
  EXPECT_TRUE(run(s->deviceReads()).empty());
  EXPECT_EQ(sent().back().method, "GET");
  EXPECT_EQ(sent().back().path, "/v1/device/reads");
  EXPECT_EQ(queryNames(), std::vector<std::string>{"generation"});

  queue(tasks(16));
  std::vector<BackendDeviceReadTask> fetched = run(s->deviceReads());
  ASSERT_EQ(fetched.size(), 16u);
  for (std::size_t i = 0; i < fetched.size(); ++i) EXPECT_EQ(fetched[i].taskId, "task-" + std::to_string(i));

  JSONValue page =
      JSONValue::object({{"status", "complete"}, {"finalUrl", "https://example.com/b"}, {"html", "<p>hi</p>"}});
  EXPECT_EQ(outcome(s->completeDeviceRead(fetched[3], page)), "");
  EXPECT_EQ(sent().back().path, "/v1/device/reads/result");
  EXPECT_EQ(lastBody(), JSONValue::object({{"generation", generation()},
                                           {"operationId", "op-task-3"},
                                           {"taskId", "task-3"},
                                           {"index", 0},
                                           {"outcome", page}}));
  backend.withDevices([&](fake::FakeDevicePlane& devices) {
    EXPECT_EQ(devices.outcomes.at("task-3"), page);
    EXPECT_EQ(devices.reads.size(), 15u);
  });
  expectNoViolations();
}

TEST_F(DeviceReadTest, AFetchWithAnyBadTaskGivesNone) {
  struct Case {
    std::string name;
    FakeAnswer answer;
    std::string expected;
  };
  JSONValue::Array seventeen = tasks(17);
  seventeen[16] = JSONValue("not even a task");  // refused for the count before any task is read
  JSONValue::Array repeated = tasks(3);
  repeated[2] = task(generation(), "task-0");
  JSONValue::Array otherGeneration = tasks(2);
  otherGeneration[1] = task("gen_other", "task-1");
  JSONValue::Array oneBad = tasks(3);
  oneBad[1] = task(generation(), "task-1", [](Object& t) { t["note"] = "x"; });
  const std::vector<Case> cases = {
      {"17 tasks", FakeAnswer::domain(JSONValue::object({{"items", seventeen}})), "invalid_device_read"},
      {"items not a list", FakeAnswer::domain(JSONValue::object({{"items", JSONValue::object({})}})),
       "invalid_device_read"},
      {"extra member", FakeAnswer::domain(JSONValue::object({{"items", JSONValue::Array{}}, {"next", nullptr}})),
       "invalid_domain_response"},
      {"no items", FakeAnswer::domain(JSONValue::object({})), "invalid_domain_response"},
      {"repeated task id", FakeAnswer::domain(JSONValue::object({{"items", repeated}})), "binding_mismatch"},
      {"task of another generation", FakeAnswer::domain(JSONValue::object({{"items", otherGeneration}})),
       "binding_mismatch"},
      {"one task with an extra member", FakeAnswer::domain(JSONValue::object({{"items", oneBad}})),
       "invalid_chat_wire"},
      {"refused", FakeAnswer::error(403, "device_reads_disabled"), "device_reads_disabled 403"},
  };
  auto s = session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script("v1/device/reads", c.answer);
    EXPECT_EQ(outcome(s->deviceReads()), c.expected);
  }
}

TEST_F(DeviceReadTest, OutcomesAreCheckedBeforeSendingAndAnsweredSubmissionsStayUncertain) {
  queue(tasks(1));
  auto s = session();
  const BackendDeviceReadTask read = run(s->deviceReads()).at(0);
  BackendDeviceReadTask foreign = read;
  foreign.generation = "gen_other";
  const std::size_t before = sent().size();
  EXPECT_EQ(outcome(s->completeDeviceRead(foreign, failed())), "binding_mismatch");
  EXPECT_EQ(outcome(s->completeDeviceRead(read, JSONValue::object({{"status", "failed"}, {"code", "timeout"}}))),
            "invalid_device_read_result");
  EXPECT_EQ(outcome(s->completeDeviceRead(read, JSONValue::object({{"status", "failed"}}))), "invalid_domain_response");
  EXPECT_EQ(sent().size(), before);  // refused inputs send nothing

  using G = FakeAnswer::Generation;
  auto receipt = [](JSONValue json, G generation = G::echo) {
    FakeAnswer answer = FakeAnswer::domain(std::move(json));
    answer.generation = generation;
    return answer;
  };
  struct Case {
    std::string name;
    FakeAnswer answer;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"saved", receipt(JSONValue::object({{"taskId", read.taskId}, {"saved", true}})), ""},
      {"not saved", receipt(JSONValue::object({{"taskId", read.taskId}, {"saved", false}})),
       "invalid_device_read_receipt unknown"},
      {"another task", receipt(JSONValue::object({{"taskId", "task-9"}, {"saved", true}})),
       "invalid_device_read_receipt unknown"},
      {"saved as text", receipt(JSONValue::object({{"taskId", read.taskId}, {"saved", "true"}})),
       "invalid_device_read_receipt unknown"},
      // The write was answered: a wrong member set leaves its outcome open too.
      {"no saved", receipt(JSONValue::object({{"taskId", read.taskId}})), "invalid_domain_response unknown"},
      {"extra member", receipt(JSONValue::object({{"taskId", read.taskId}, {"saved", true}, {"at", 1}})),
       "invalid_domain_response unknown"},
      {"other generation", receipt(JSONValue::object({{"taskId", read.taskId}, {"saved", true}}), G::wrong),
       "invalid_domain_response unknown"},
      {"server failure", FakeAnswer::error(503, "unavailable"), "unavailable 503 unknown"},
      {"refused", FakeAnswer::error(409, "device_read_expired"), "device_read_expired 409"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.script("v1/device/reads/result", c.answer);
    EXPECT_EQ(outcome(s->completeDeviceRead(read, failed())), c.expected);
  }
}

}  // namespace
}  // namespace kw::testing
