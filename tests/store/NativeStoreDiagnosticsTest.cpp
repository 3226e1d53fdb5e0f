#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

class StoreDiagnostics : public StoreTest {
 protected:
  JSONValue snapshot(NativeStore& store, const std::string& level, const std::string& correlationId = "") {
    return runToEnd(executor, store.diagnosticSnapshot(level, correlationId));
  }
  static std::string issues(const JSONValue& snapshot) {
    return writeJSON(snapshot.find("clientIssue") ? *snapshot.find("clientIssue") : JSONValue()) + " " +
           writeJSON(snapshot.find("backendIssue") ? *snapshot.find("backendIssue") : JSONValue());
  }
};

TEST_F(StoreDiagnostics, ARefusedQueryReadsNothingAndAsksNoOne) {
  auto store = makeStore();
  connect(*store);
  const std::string id128(128, 'a');
  struct Case {
    std::string level;
    std::string correlationId;
  } refused[] = {{"warning", ""}, {"ALL", ""}, {"", ""}, {"info", "a b"}, {"info", "op.1"}, {"all", id128 + "a"}};
  for (const Case& c : refused) {
    const JSONValue answer = snapshot(*store, c.level, c.correlationId);
    EXPECT_EQ(answer.text("clientIssue", ""), "invalid_diagnostic_query") << c.level << " " << c.correlationId;
    EXPECT_EQ(answer.text("level", ""), "all");
    EXPECT_EQ(*answer.find("correlationId"), JSONValue(""));
    EXPECT_EQ(*answer.find("client"), parseJSON(R"({"entries":[],"truncated":false})"));
    EXPECT_TRUE(answer.find("backend")->isNull());
    EXPECT_TRUE(answer.find("backendIssue")->isNull());
  }
  EXPECT_TRUE(backend.requests().empty());

  // Through the command bus, as the developer tools ask.
  const JSONValue viaBus = parseJSON(invoke(*store, "diagnostics.logs", R"({"level":"warning"})"));
  EXPECT_EQ(viaBus.text("clientIssue", ""), "invalid_diagnostic_query");
  EXPECT_TRUE(backend.requests().empty());

  for (const std::string& accepted : {id128, std::string("3F2C1A9E-op_1"), std::string()}) {
    const JSONValue answer = snapshot(*store, "error", accepted);
    EXPECT_EQ(issues(answer), "null null") << accepted;
    EXPECT_EQ(answer.text("correlationId", "?"), accepted);
    EXPECT_EQ(answer.text("level", ""), "error");
  }
  const auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].queryItem("correlationId"), id128);
  EXPECT_EQ(requests[0].queryItem("level"), "error");
  EXPECT_EQ(requests[0].queryItem("generation"), backend.account().generation);
  EXPECT_FALSE(requests[2].queryItem("correlationId"));
}

TEST_F(StoreDiagnostics, BothPagesSideBySide) {
  auto store = makeStore();
  // Without a binding the local page is still read; the bus defaults the level.
  JSONValue answer = parseJSON(invoke(*store, "diagnostics.logs"));
  EXPECT_EQ(issues(answer), R"(null "backend_not_connected")");
  EXPECT_EQ(answer.text("level", ""), "all");
  bool started = false;
  for (const JSONValue& entry : answer.find("client")->list("entries"))
    started |= entry.text("event", "") == "client.started";
  EXPECT_TRUE(started);
  EXPECT_TRUE(std::regex_match(answer.text("capturedAt", ""), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << answer.text("capturedAt", "");

  connect(*store);
  answer = snapshot(*store, "all");
  EXPECT_EQ(issues(answer), "null null");
  ASSERT_EQ(answer.find("backend")->list("entries").size(), 1u);
  EXPECT_EQ(answer.find("backend")->list("entries")[0].text("event", ""), "backend.ready");
}

TEST_F(StoreDiagnostics, BackendFailuresBecomeIssues) {
  auto store = makeStore();
  connect(*store);
  struct Case {
    fake::FakeAnswer answer;
    std::string issue;
  } cases[] = {
      {fake::FakeAnswer::error(404, "not_found"), "backend_diagnostics_unavailable"},
      {fake::FakeAnswer::error(403, "device_revoked"), "device_revoked"},
      {fake::FakeAnswer::withJSON(parseJSON(R"({"entries":"none"})")), "invalid_diagnostic_response"},
  };
  for (Case& c : cases) {
    backend.script("v1/diagnostics/logs", c.answer);
    const JSONValue answer = snapshot(*store, "all");
    EXPECT_EQ(answer.text("backendIssue", ""), c.issue);
    EXPECT_TRUE(answer.find("backend")->isNull());
  }
}

TEST_F(StoreDiagnostics, APageForABindingTheStoreLeftIsDropped) {
  auto store = makeStore();
  for (int change = 0; change < 2; ++change) {
    connect(*store);
    backend.clearRequests();
    fake::FakeAnswer held = fake::FakeAnswer::withJSON(parseJSON(R"({"entries":[],"truncated":false})"));
    held.held = true;
    backend.script("v1/diagnostics/logs", held);
    auto task = spawn(executor, store->diagnosticSnapshot("all", ""));
    ASSERT_TRUE(awaitRequests(1));
    if (change == 0) {
      store->isConnected.set(false);
    } else {
      connect(*store);  // a new session object for the same account
    }
    backend.release();
    ASSERT_TRUE(executor.runUntil([&] { return task.isDone(); }));
    const JSONValue answer = task.get();
    EXPECT_EQ(answer.text("backendIssue", ""), "backend_connection_changed") << change;
    EXPECT_TRUE(answer.find("backend")->isNull());
  }
}

TEST_F(StoreDiagnostics, AFailedLogWriteIsReportedEvenWithAPage) {
  auto store = makeStore();
  NativeRuntimeLog::flush();
  const fs::path file = profile.path() / "logs" / "debug.log";
  fs::remove(file);
  fs::create_directory(file);  // the next append fails
  store->diagnostics->write("info", "lost");
  NativeRuntimeLog::flush();
  fs::remove(file);
  const JSONValue answer = snapshot(*store, "all");
  EXPECT_EQ(issues(answer), R"("runtime_log_write_failed" "backend_not_connected")");
  EXPECT_EQ(*answer.find("client"), parseJSON(R"({"entries":[],"truncated":false})"));
}

TEST_F(StoreDiagnostics, ExportWritesWhereTheUserChose) {
  std::optional<fs::path> choice;
  std::vector<std::string> proposed;
  platform.chooseSaveFile = [&](std::string name) -> Task<std::optional<fs::path>> {
    proposed.push_back(name);
    co_return choice;
  };
  auto store = makeStore();
  const JSONValue snap = snapshot(*store, "all");

  // Cancelled: nothing is written.
  EXPECT_FALSE(runToEnd(executor, store->exportDiagnostics(snap)));
  EXPECT_EQ(proposed, std::vector<std::string>{"Kelwick-diagnostics.json"});

  choice = profile.path() / "saved.json";
  EXPECT_TRUE(runToEnd(executor, store->exportDiagnostics(snap)));
  const std::string written = readFile(*choice);
  EXPECT_EQ(parseJSON(written), snap);
  EXPECT_NE(written.find("\n  \"backend\""), std::string::npos);  // pretty, sorted: "backend" first
  EXPECT_EQ(written.find("\"backend\""), written.find('"'));

  // Never into the log's own folder.
  choice = profile.path() / "logs" / "mine.json";
  EXPECT_EQ(outcome([&] { return JSONValue(runToEnd(executor, store->exportDiagnostics(snap))); }),
            "native:invalid_diagnostic_export");
  EXPECT_FALSE(fs::exists(*choice));
}

}  // namespace
}  // namespace kw::testing
