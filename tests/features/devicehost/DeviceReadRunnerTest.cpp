// The device-read runner over a real folder in virtual time, with the
// backend's queue and the page read as scripted closures that note what
// the journal held at every call.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "features/devicehost/NativeJournaledDeviceReadRunner.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/support/files/FaultyFileCalls.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::modeOf;
using testing::readFile;
using testing::writeFile;
using namespace std::chrono_literals;

BackendBinding binding(std::string endpoint = "https://backend.example/", std::string generation = "gen_1") {
  return BackendBinding::make(std::move(endpoint), "srv_1", "acct_1", "dev_1", std::move(generation));
}

JSONValue complete(std::string html = "<p>hi</p>") {
  return JSONValue::object({{"status", "complete"}, {"finalUrl", "https://a.example/"}, {"html", std::move(html)}});
}
JSONValue failed(const char* code) { return JSONValue::object({{"status", "failed"}, {"code", code}}); }

class DeviceReads : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return temporary / "capture" / "device"; }
  std::filesystem::path journal() const { return folder() / "device-reads.json"; }
  double nowMs() const {
    return std::chrono::duration<double, std::milli>(executor.clock().wallNow().time_since_epoch()).count();
  }

  BackendDeviceReadTask task(const std::string& id, double deadlineFromNowMs = 600'000,
                             std::string generation = "gen_1") const {
    return BackendDeviceReadTask{std::move(generation), "op-" + id, id, 0, "browser.read", "light",
                                 "https://a.example/" + id, nowMs() + deadlineFromNowMs};
  }

  // What the journal says about a task: "-" not in it, "pending", or the
  // outcome's status and code.
  std::string journaled(const std::string& taskId) const {
    if (!std::filesystem::exists(journal())) return "-";
    const JSONValue document = parseJSON(readFile(journal()));
    for (const JSONValue& record : *document.find("records")->array()) {
      if (record.find("task")->text("taskId", "") != taskId) continue;
      const JSONValue* outcome = record.find("outcome");
      if (!outcome) return "pending";
      return outcome->text("status", "") + (outcome->find("code") ? " " + outcome->text("code", "") : "");
    }
    return "-";
  }

  NativeDeviceReadRunner::Operations operations() {
    NativeDeviceReadRunner::Operations made;
    made.fetch = [this]() -> Task<std::vector<BackendDeviceReadTask>> {
      calls.push_back("fetch");
      if (fetchFails) throw BackendFailure("network_unreachable");
      std::vector<BackendDeviceReadTask> taken = queue;
      co_return taken;
    };
    made.submit = [this](BackendDeviceReadTask task, JSONValue outcome) -> Task<void> {
      calls.push_back("submit " + task.taskId + " (" + journaled(task.taskId) + ")");
      if (submitRefusal) throw BackendFailure(*submitRefusal);
      submitted.emplace_back(task.taskId, outcome);
      std::erase_if(queue, [&](const BackendDeviceReadTask& queued) { return queued.taskId == task.taskId; });
      co_return;
    };
    made.read = [this](BackendDeviceReadTask task) -> Task<JSONValue> {
      calls.push_back("read " + task.taskId + " (" + journaled(task.taskId) + ")");
      readStarted = executor.now();
      return read(std::move(task));
    };
    return made;
  }

  NativeJournaledDeviceReadRunner open(BackendBinding with = binding()) {
    return NativeJournaledDeviceReadRunner(executor, std::move(with), folder(), operations(), files);
  }

  // Runs a poll in virtual time; the code of a BackendFailure it ends
  // with, "cancelled", or "" on success.
  std::string pollOnce(NativeJournaledDeviceReadRunner& runner) {
    auto handle = spawn(executor, runner.poll());
    for (int step = 0; step < 200 && !handle.isDone(); ++step) {
      executor.runUntilIdle();
      if (!handle.isDone()) executor.advance(1s);
    }
    if (!handle.isDone()) return "unfinished";
    try {
      handle.get();
    } catch (const BackendFailure& failure) {
      return failure.code();
    } catch (const CancellationError&) {
      return "cancelled";
    }
    return "";
  }

  bool leftTemporaryFiles() const {
    if (!std::filesystem::exists(folder())) return false;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      if (entry.path().extension() == ".tmp") return true;
    }
    return false;
  }

  testing::TemporaryFolder temporary;
  ManualExecutor executor;
  testing::FaultyFileCalls files;
  std::vector<BackendDeviceReadTask> queue;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, JSONValue>> submitted;
  std::optional<std::string> submitRefusal;
  bool fetchFails = false;
  std::optional<Clock::TimePoint> readStarted;
  std::function<Task<JSONValue>(BackendDeviceReadTask)> read = [](BackendDeviceReadTask) -> Task<JSONValue> {
    co_return complete();
  };
};

TEST_F(DeviceReads, JournalsEachTaskBeforeReadingAndItsOutcomeBeforeSubmitting) {
  NativeJournaledDeviceReadRunner runner = open();
  EXPECT_FALSE(std::filesystem::exists(folder())) << "nothing is written before a task is taken";

  queue = {task("t1"), task("t2")};
  EXPECT_EQ(pollOnce(runner), "");
  EXPECT_TRUE(runner.pollHadWork());
  EXPECT_EQ(calls, (std::vector<std::string>{"fetch", "read t1 (pending)", "submit t1 (complete)",
                                             "read t2 (pending)", "submit t2 (complete)"}));
  ASSERT_EQ(submitted.size(), 2u);
  EXPECT_EQ(submitted[0].second, complete());
  EXPECT_TRUE(runner.records().empty());
  EXPECT_EQ(parseJSON(readFile(journal())),
            JSONValue::object({{"binding", binding().json()}, {"records", JSONValue::array({})}}));
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(journal()), 0600u);
  EXPECT_FALSE(leftTemporaryFiles());

  // An empty queue: no work, and nothing more is written.
  const auto before = std::filesystem::last_write_time(journal());
  const std::size_t fileCalls = files.calls().size();
  EXPECT_EQ(pollOnce(runner), "");
  EXPECT_FALSE(runner.pollHadWork());
  EXPECT_EQ(files.calls().size(), fileCalls);
  EXPECT_EQ(std::filesystem::last_write_time(journal()), before);
}

TEST_F(DeviceReads, JournalSizeCap) {
  NativeJournaledDeviceReadRunner seed = open();
  queue = {task("t1")};
  submitRefusal = "network_unreachable";
  EXPECT_EQ(pollOnce(seed), "network_unreachable");
  const std::string bytes = readFile(journal());
  for (const std::size_t size : {std::size_t{8'388'608}, std::size_t{8'388'609}}) {
    SCOPED_TRACE(size);
    writeFile(journal(), bytes + std::string(size - bytes.size(), ' '));
    if (size == 8'388'608) {
      EXPECT_EQ(open().records().size(), 1u);
    } else {
      try {
        open();
        ADD_FAILURE() << "an oversized journal loaded";
      } catch (const BackendFailure& failure) {
        EXPECT_EQ(failure.code(), "invalid_device_read_journal");
      }
      EXPECT_EQ(std::filesystem::file_size(journal()), size) << "the file stays as it was";
    }
  }
}

TEST_F(DeviceReads, RefusesAJournalOfAnotherBindingOrShape) {
  auto recordOf = [&](const std::string& id, std::string generation = "gen_1") {
    return JSONValue::object({{"task", task(id, 600'000, std::move(generation)).json()}, {"outcome", failed("read_failed")}});
  };
  JSONValue::Array seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(recordOf("t" + std::to_string(i)));
  struct Case {
    const char* name;
    JSONValue storedBinding;
    JSONValue::Array records;
  };
  const std::vector<Case> cases = {
      {"endpoint", binding("https://other.example/").json(), {recordOf("t1")}},
      {"seventeen records", binding().json(), seventeen},
      {"one task id twice", binding().json(), {recordOf("t1"), recordOf("t1")}},
      {"a task of another generation", binding().json(), {recordOf("t1", "gen_0")}},
  };
  std::filesystem::create_directories(folder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes =
        writeJSON(JSONValue::object({{"binding", c.storedBinding}, {"records", JSONValue(c.records)}}));
    writeFile(journal(), bytes);
    try {
      open();
      ADD_FAILURE() << "loaded";
    } catch (const BackendFailure& failure) {
      EXPECT_EQ(failure.code(), "device_read_binding_mismatch");
    }
    EXPECT_EQ(readFile(journal()), bytes);
  }
}

TEST_F(DeviceReads, AReadCutShortIsSettledUnknownAtStartAndSubmittedBeforeTheFetch) {
  std::filesystem::create_directories(folder());
  JSONValue::Object withNull{{"task", task("t1").json()}, {"outcome", JSONValue()}};
  JSONValue::Object without{{"task", task("t2").json()}};
  JSONValue::Object settled{{"task", task("t3").json()}, {"outcome", complete()}};
  writeFile(journal(), writeJSON(JSONValue::object(
                           {{"binding", binding().json()},
                            {"records", JSONValue::array({JSONValue(withNull), JSONValue(without), JSONValue(settled)})}})));

  NativeJournaledDeviceReadRunner runner = open();
  // Rewritten at once, before any poll.
  EXPECT_EQ(journaled("t1"), "failed execution_unknown");
  EXPECT_EQ(journaled("t2"), "failed execution_unknown");
  EXPECT_EQ(journaled("t3"), "complete");

  queue = {task("t1"), task("t2"), task("t3"), task("t4")};
  EXPECT_EQ(pollOnce(runner), "");
  EXPECT_EQ(calls, (std::vector<std::string>{"submit t1 (failed execution_unknown)",
                                             "submit t2 (failed execution_unknown)", "submit t3 (complete)", "fetch",
                                             "read t4 (pending)", "submit t4 (complete)"}))
      << "a task read before the stop is never read again";
}

TEST_F(DeviceReads, AStoredOutcomeThatFailsTheCheckRefusesTheJournal) {
  std::filesystem::create_directories(folder());
  JSONValue::Object record{{"task", task("t1").json()}, {"outcome", failed("no_such_code")}};
  writeFile(journal(), writeJSON(JSONValue::object(
                           {{"binding", binding().json()}, {"records", JSONValue::array({JSONValue(record)})}})));
  try {
    open();
    ADD_FAILURE() << "loaded";
  } catch (const BackendFailure& failure) {
    EXPECT_EQ(failure.code(), "invalid_device_read_result");
  }
}

TEST_F(DeviceReads, APollWhileAnotherRunsChangesNothing) {
  NativeJournaledDeviceReadRunner runner = open();
  queue = {task("t1")};
  read = [this](BackendDeviceReadTask) -> Task<JSONValue> {
    co_await sleep(3s);
    co_return complete();
  };
  auto first = spawn(executor, runner.poll());
  executor.runUntilIdle();
  ASSERT_EQ(calls.size(), 2u);
  queue.clear();
  EXPECT_EQ(pollOnce(runner), "");
  EXPECT_TRUE(runner.pollHadWork()) << "the second poll did not fetch";
  executor.advance(5s);
  executor.runUntilIdle();
  ASSERT_TRUE(first.isDone());
  EXPECT_EQ(calls, (std::vector<std::string>{"fetch", "read t1 (pending)", "submit t1 (complete)"}));
}

struct SettleCase {
  const char* name;
  double deadlineFromNowMs;
  // How the read behaves: "answer" (the value below), "hang", "cancel",
  // "throw".
  const char* behaviour;
  JSONValue answer;
  JSONValue expected;
  bool reads = true;
  Clock::Duration settledAfter = 0s;  // virtual time from the read's start
};
void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.name; }

class DeviceReadSettling : public DeviceReads, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(DeviceReadSettling, SettlesTheOutcome) {
  const SettleCase& c = GetParam();
  const std::string behaviour = c.behaviour;
  const JSONValue answer = c.answer;
  read = [behaviour, answer](BackendDeviceReadTask) -> Task<JSONValue> {
    if (behaviour == "hang") co_await sleep(24h);
    if (behaviour == "cancel") throw CancellationError();
    if (behaviour == "throw") throw BackendFailure("device_unavailable");
    co_return answer;
  };
  std::optional<Clock::TimePoint> settledAt;
  NativeDeviceReadRunner::Operations made = operations();
  auto submit = made.submit;
  made.submit = [&, submit](BackendDeviceReadTask task, JSONValue outcome) -> Task<void> {
    settledAt = executor.now();
    return submit(std::move(task), std::move(outcome));
  };
  NativeJournaledDeviceReadRunner runner(executor, binding(), folder(), std::move(made), files);
  queue = {task("t1", c.deadlineFromNowMs)};
  EXPECT_EQ(pollOnce(runner), "");
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0].second, c.expected);
  EXPECT_EQ(readStarted.has_value(), c.reads);
  if (c.reads && settledAt) {
    EXPECT_EQ(*settledAt - *readStarted, c.settledAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceReadSettling,
    ::testing::Values(
        SettleCase{"deadline now", 0, "answer", complete(), failed("device_unavailable"), false},
        SettleCase{"deadline passed", -1, "answer", complete(), failed("device_unavailable"), false},
        SettleCase{"answered", 5000, "answer", complete(), complete()},
        SettleCase{"five seconds left", 5000, "hang", JSONValue(), failed("read_failed"), true, 5s},
        SettleCase{"an hour left", 3'600'000, "hang", JSONValue(), failed("read_failed"), true, 30s},
        SettleCase{"read cancelled", 5000, "cancel", JSONValue(), failed("execution_unknown")},
        SettleCase{"read failed", 5000, "throw", JSONValue(), failed("read_failed")},
        SettleCase{"html one byte too long", 5000, "answer", complete(std::string(262'145, 'a')),
                   failed("read_failed")},
        SettleCase{"html at the limit", 5000, "answer", complete(std::string(262'144, 'a')),
                   complete(std::string(262'144, 'a'))},
        SettleCase{"extra key", 5000, "answer",
                   JSONValue::object({{"status", "complete"},
                                      {"finalUrl", "https://a.example/"},
                                      {"html", ""},
                                      {"title", "x"}}),
                   failed("read_failed")},
        SettleCase{"failed of an unknown code", 5000, "answer", failed("offline"), failed("read_failed")}),
    [](const ::testing::TestParamInfo<SettleCase>& point) {
      std::string name = point.param.name;
      std::erase(name, ' ');
      return name;
    });

TEST_F(DeviceReads, SubmitRefusals) {
  struct Case {
    const char* code;
    bool removed;
  };
  for (const Case& c : {Case{"claim_lost", true}, Case{"device_read_expired", true},
                        Case{"device_read_cancelled", true}, Case{"network_unreachable", false}}) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove_all(folder());
    calls.clear();
    submitted.clear();
    NativeJournaledDeviceReadRunner runner = open();
    queue = {task("t1"), task("t2")};
    submitRefusal = c.code;
    if (c.removed) {
      // The poll goes on with the next task.
      EXPECT_EQ(pollOnce(runner), "");
      EXPECT_EQ(calls, (std::vector<std::string>{"fetch", "read t1 (pending)", "submit t1 (complete)",
                                                 "read t2 (pending)", "submit t2 (complete)"}));
      EXPECT_TRUE(runner.records().empty());
      EXPECT_EQ(journaled("t1"), "-");
      continue;
    }
    EXPECT_EQ(pollOnce(runner), c.code);
    EXPECT_EQ(journaled("t1"), "complete");
    EXPECT_EQ(journaled("t2"), "-");
    // The next poll submits it again before fetching, and reads nothing twice.
    submitRefusal.reset();
    calls.clear();
    EXPECT_EQ(pollOnce(runner), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"submit t1 (complete)", "fetch", "read t2 (pending)",
                                               "submit t2 (complete)"}));
    EXPECT_EQ(journaled("t1"), "-");
  }
}

TEST_F(DeviceReads, FetchFailuresAndTasksOfAnotherGeneration) {
  NativeJournaledDeviceReadRunner runner = open();
  queue = {task("t1")};
  EXPECT_EQ(pollOnce(runner), "");
  EXPECT_TRUE(runner.pollHadWork());
  fetchFails = true;
  EXPECT_EQ(pollOnce(runner), "network_unreachable");
  EXPECT_TRUE(runner.pollHadWork()) << "unchanged by a failed fetch";

  fetchFails = false;
  calls.clear();
  queue = {task("t2"), task("t3", 600'000, "gen_2"), task("t4")};
  EXPECT_EQ(pollOnce(runner), "binding_mismatch");
  EXPECT_EQ(calls, (std::vector<std::string>{"fetch", "read t2 (pending)", "submit t2 (complete)"}));
}

TEST_F(DeviceReads, CancellingThePollSettlesTheReadAsUnknownAndKeepsIt) {
  NativeJournaledDeviceReadRunner runner = open();
  queue = {task("t1")};
  read = [](BackendDeviceReadTask) -> Task<JSONValue> {
    co_await sleep(10s);
    co_return complete();
  };
  auto handle = spawn(executor, runner.poll());
  executor.runUntilIdle();
  executor.advance(2s);
  handle.cancel();
  executor.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  EXPECT_THROW(handle.get(), CancellationError);
  EXPECT_EQ(journaled("t1"), "failed execution_unknown");
  EXPECT_TRUE(submitted.empty());
  // The next poll reports it without reading it again.
  calls.clear();
  queue = {task("t1")};
  EXPECT_EQ(pollOnce(runner), "");
  EXPECT_EQ(calls, (std::vector<std::string>{"submit t1 (failed execution_unknown)", "fetch"}));
}

TEST_F(DeviceReads, JournalWriteFailures) {
  {
    NativeJournaledDeviceReadRunner seed = open();
    queue = {task("t1")};
    submitRefusal = "network_unreachable";
    EXPECT_EQ(pollOnce(seed), "network_unreachable");
    submitRefusal.reset();
  }

  // Every step before the rename leaves the previous journal whole.
  for (const char* step : {"open file", "write", "fsync file", "rename"}) {
    SCOPED_TRACE(step);
    NativeJournaledDeviceReadRunner runner = open();
    const std::string previous = readFile(journal());
    files.failWhileNamed({step}, EIO);
    EXPECT_EQ(pollOnce(runner), "device_read_journal_write_failed");
    files.heal();
    EXPECT_EQ(readFile(journal()), previous);
    EXPECT_EQ(journaled("t1"), "complete");
    EXPECT_FALSE(leftTemporaryFiles());
  }

  // A task taken while the disk refuses stays in memory without an outcome
  // and blocks the runner until it is rebuilt; it never reached the disk,
  // so the new runner knows nothing of it, and it was never read.
  NativeJournaledDeviceReadRunner runner = open();
  EXPECT_EQ(pollOnce(runner), "");
  EXPECT_EQ(journaled("t1"), "-");
  queue = {task("t2")};
  files.failWhileNamed({"rename"}, EIO);
  EXPECT_EQ(pollOnce(runner), "device_read_journal_write_failed");
  files.heal();
  EXPECT_EQ(pollOnce(runner), "device_read_execution_pending");
  EXPECT_EQ(journaled("t2"), "-");
  EXPECT_TRUE(open().records().empty());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read t2 (pending)"), 0);
}

}  // namespace
}  // namespace kw
