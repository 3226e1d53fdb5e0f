#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/base/NativeError.h"
#include "tests/support/log/RuntimeLogFixture.h"

namespace fs = std::filesystem;
using kw::JSONValue;
using kw::NativeRuntimeLog;
using kw::testing::modeOf;
using kw::testing::readFile;
using kw::testing::writeFile;

namespace {

using RuntimeLogRead = kw::testing::RuntimeLogFixture;

// The message of the NativeError that `action` throws, or "" when it throws
// none.
template <typename Action>
std::string failureOf(Action&& action) {
  try {
    action();
  } catch (const kw::NativeError& error) {
    return error.message();
  }
  return "";
}

std::string entryJSON(const std::string& members) {
  return R"({"time":"2026-03-01T09:15:02.481Z","source":"client","level":30,"levelLabel":"info",)"
         R"("event":"app.start","runtimeId":"RUN-1")" +
         members + "}";
}

std::string pageJSON(const std::string& entries, const std::string& extra = "") {
  return R"({"entries":[)" + entries + R"(],"truncated":false)" + extra + "}";
}

std::vector<std::string> eventsOf(const JSONValue& page) {
  std::vector<std::string> events;
  for (const JSONValue& entry : page.list("entries")) events.push_back(entry.text("event", ""));
  return events;
}

bool truncatedOf(const JSONValue& page) { return page.flag("truncated", false); }

}  // namespace

TEST(RuntimeLogPage, ValidationTable) {
  const std::string good = entryJSON("");
  std::string many;
  for (int i = 0; i < 201; ++i) many += (i ? "," : "") + good;
  auto withTime = [](const std::string& time) {
    return R"({"time":")" + time + R"(","source":"client","level":30,"levelLabel":"info","event":"e","runtimeId":"R"})";
  };
  struct Case {
    std::string page;
    bool valid;
  } cases[] = {
      {pageJSON(""), true},
      {pageJSON(good + "," + entryJSON(R"(,"requestId":"0f8fad5b-d9cb-469f-a165-70867728950e","count":2)")), true},
      {pageJSON("", R"(,"more":1)"), false},
      {R"({"entries":[]})", false},
      {R"({"entries":[],"truncated":0})", false},
      {R"({"entries":{},"truncated":false})", false},
      {"[]", false},
      {"{}", false},
      {pageJSON(many), false},
      {pageJSON(many.substr(good.size() + 1)), true},  // 200 entries
      {pageJSON("{}"), false},
      {pageJSON(
           R"({"time":"2026-03-01T09:15:02.481Z","source":"client","level":40,"levelLabel":"info","event":"e","runtimeId":"R"})"),
       false},
      {pageJSON(
           R"({"time":"2026-03-01T09:15:02.481Z","source":"client","level":30,"levelLabel":"warning","event":"e","runtimeId":"R"})"),
       false},
      {pageJSON(
           R"({"time":"2026-03-01T09:15:02.481Z","source":"client","level":30,"levelLabel":"info","runtimeId":"R"})"),
       false},
      {pageJSON(R"({"time":"2026-03-01T09:15:02.481Z","source":"client","level":30,"levelLabel":"info","event":"e"})"),
       false},
      {pageJSON(entryJSON(R"(,"message":"hello")")), false},
      {pageJSON(entryJSON(R"(,"httpStatus":700)")), false},
      {pageJSON(
           R"({"time":"2026-03-01T09:15:02.481Z","source":"backend","level":30,"levelLabel":"info","event":"e","runtimeId":"R"})"),
       false},
      {pageJSON(withTime("2026-03-01T09:15:02.481")), false},
      {pageJSON(withTime("2026-03-01T09:15:02Z")), true},
      {pageJSON(withTime("2026-03-01T09:15:02.123456789Z")), true},
      {pageJSON(withTime("2026-03-01T09:15:02.1234567890Z")), false},
      {pageJSON(withTime("2026-03-01T09:15:02.Z")), false},
      {pageJSON(withTime("2026-03-01 09:15:02Z")), false},
      {pageJSON(withTime("2026-03-01T09:15:02Z\\n")), false},
      {pageJSON(withTime("2026-03-01T09:15:02+00:00")), false},
  };
  for (const Case& c : cases) {
    std::string message = failureOf([&] { NativeRuntimeLog::validatePage(kw::parseJSON(c.page), "client"); });
    EXPECT_EQ(message, c.valid ? "" : "invalid_diagnostic_response") << c.page;
  }
  // A client page is not a backend page.
  EXPECT_EQ(failureOf([&] { NativeRuntimeLog::validatePage(kw::parseJSON(pageJSON(good)), "backend"); }),
            "invalid_diagnostic_response");
}

TEST_F(RuntimeLogRead, SnapshotRefusesBadQueries) {
  auto log = makeLog();
  for (auto [level, id] : std::initializer_list<std::pair<const char*, std::string>>{
           {"warning", ""}, {"ALL", ""}, {"", ""}, {"all", "has space"}, {"all", std::string(129, 'a')}}) {
    EXPECT_EQ(failureOf([&] { log->snapshot(level, id); }), "invalid_diagnostic_query") << level << " " << id;
  }
  EXPECT_EQ(failureOf([&] { log->snapshot("all", std::string(128, 'a')); }), "");
}

TEST_F(RuntimeLogRead, SnapshotWithoutLogsFolderIsAnEmptyPage) {
  auto log = makeLog();
  EXPECT_EQ(log->snapshot("all", ""), kw::parseJSON(R"({"entries":[],"truncated":false})"));
  EXPECT_FALSE(fs::exists(logs));
}

TEST_F(RuntimeLogRead, ClearWithoutLogsFolderSucceedsAndCreatesNothing) {
  auto log = makeLog();
  EXPECT_EQ(failureOf([&] { log->clear(); }), "");
  EXPECT_FALSE(fs::exists(logs));
}

TEST_F(RuntimeLogRead, SnapshotFiltersByOneLevelAndByCorrelation) {
  auto log = makeLog();
  const std::string request = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  log->write("info", "a", {{"requestId", request}});
  log->write("warn", "b", {{"operationId", "op-7"}, {"requestId", "11111111-2222-3333-4444-555555555555"}});
  log->write("error", "c", {{"operationId", "op-7"}});
  log->write("debug", "d", {});

  EXPECT_EQ(eventsOf(log->snapshot("all", "")), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(eventsOf(log->snapshot("warn", "")), (std::vector<std::string>{"b"}));  // not a threshold
  EXPECT_EQ(eventsOf(log->snapshot("all", "op-7")), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(eventsOf(log->snapshot("all", request)), (std::vector<std::string>{"a"}));
  EXPECT_EQ(eventsOf(log->snapshot("error", "op-7")), (std::vector<std::string>{"c"}));

  // Every snapshot is a valid page of its own source.
  NativeRuntimeLog::validatePage(log->snapshot("all", ""), "client");
}

TEST_F(RuntimeLogRead, SnapshotSkipsLinesThatAreNotValidRecords) {
  auto log = makeLog();
  fs::create_directory(logs);
  writeFile(logs / "debug.log", recordLine("one") + "plain text\n\n" + recordLine("extra", R"(,"note":"x")") +
                                    recordLine("bad.level", "", "info", 40) + "{\"time\":\n" + recordLine("bad\xff") +
                                    recordLine("two"));
  EXPECT_EQ(eventsOf(log->snapshot("all", "")), (std::vector<std::string>{"one", "two"}));
}

TEST_F(RuntimeLogRead, SnapshotReadsGenerationsOldestFirstAndKeepsTheNewestTwoHundred) {
  auto log = makeLog();
  fs::create_directory(logs);
  std::string old, current;
  for (int i = 0; i < 100; ++i) old += recordLine("old" + std::to_string(i));
  for (int i = 0; i < 150; ++i) current += recordLine("new" + std::to_string(i));
  writeFile(logs / "debug.log.3", old);
  writeFile(logs / "debug.log", current);
  writeFile(logs / "debug.log.1", recordLine("middle"));

  JSONValue page = log->snapshot("all", "");
  auto events = eventsOf(page);
  ASSERT_EQ(events.size(), 200u);
  EXPECT_TRUE(truncatedOf(page));
  EXPECT_EQ(events.front(), "old51");  // 251 read, the oldest 51 dropped
  EXPECT_EQ(events[48], "old99");
  EXPECT_EQ(events[49], "middle");
  EXPECT_EQ(events.back(), "new149");
}

TEST_F(RuntimeLogRead, SnapshotReadsOnlyTheCompleteLinesOfTheLast128KiB) {
  auto log = makeLog();
  fs::create_directory(logs);
  // A valid record of exactly `bytes` bytes (line feed included, at most
  // about 770), so that fewer than 200 of them fill 128 KiB.
  auto record = [](const std::string& event, std::size_t bytes) {
    const std::string route = R"(,"route":")" + std::string(120, 'r') + "\"";
    const std::size_t base = recordLine(event, route + R"(,"idempotencyKey":"")").size();
    return recordLine(event, route + R"(,"idempotencyKey":")" + std::string(bytes - base, 'k') + "\"");
  };

  // Exactly 128 KiB: read whole, not truncated.
  std::string exact;
  int n = 0;
  while (exact.size() < 131072 - 1500) exact += record("e" + std::to_string(n++), 760);
  const std::size_t rest = 131072 - exact.size();
  exact += record("e" + std::to_string(n++), rest / 2);
  exact += record("e" + std::to_string(n++), rest - rest / 2);
  ASSERT_EQ(exact.size(), 131072u);
  writeFile(logs / "debug.log", exact);
  JSONValue page = log->snapshot("all", "");
  EXPECT_FALSE(truncatedOf(page));
  EXPECT_EQ(eventsOf(page).size(), static_cast<std::size_t>(n));
  EXPECT_EQ(eventsOf(page).front(), "e0");

  // 200 KiB: the partial first line of the tail is dropped.
  std::string big;
  n = 0;
  while (big.size() < 200 * 1024) big += record("b" + std::to_string(n++), 700);
  writeFile(logs / "debug.log", big);
  page = log->snapshot("all", "");
  EXPECT_TRUE(truncatedOf(page));
  const std::size_t firstWhole = big.find('\n', big.size() - 131072) + 1;
  auto events = eventsOf(page);
  EXPECT_EQ(events.size(), (big.size() - firstWhole) / 700);
  EXPECT_EQ(events.front(), "b" + std::to_string(firstWhole / 700));
  EXPECT_EQ(events.back(), "b" + std::to_string(n - 1));

  // A tail without any line feed gives nothing from that file.
  writeFile(logs / "debug.log", std::string(131073, 'x'));
  page = log->snapshot("all", "");
  EXPECT_TRUE(eventsOf(page).empty());
  EXPECT_TRUE(truncatedOf(page));
}

TEST_F(RuntimeLogRead, SnapshotRefusesLinkedFoldersAndFiles) {
  auto log = makeLog();
  kw::testing::TemporaryFolder elsewhere;
  writeFile(elsewhere / "debug.log", recordLine("foreign"));
  fs::create_directory_symlink(elsewhere.path(), logs);
  EXPECT_EQ(failureOf([&] { log->snapshot("all", ""); }), "diagnostic_directory_unavailable");

  fs::remove(logs);
  fs::create_directory(logs);
  fs::create_symlink(elsewhere / "debug.log", logs / "debug.log.2");
  EXPECT_EQ(failureOf([&] { log->snapshot("all", ""); }), "diagnostic_file_unavailable");

  fs::remove(logs / "debug.log.2");
  fs::create_hard_link(elsewhere / "debug.log", logs / "debug.log");
  EXPECT_EQ(failureOf([&] { log->snapshot("all", ""); }), "diagnostic_file_unavailable");
}

TEST_F(RuntimeLogRead, ClearRunsTheHookFirstAndRemovesEveryGeneration) {
  auto log = makeLog();
  fs::create_directory(logs);
  for (const char* name : {"debug.log", "debug.log.1", "debug.log.4", "pet.log"}) writeFile(logs / name, "x\n");

  log->setOnClear([] { throw kw::NativeError("hook_failed"); });
  EXPECT_EQ(failureOf([&] { log->clear(); }), "hook_failed");
  EXPECT_TRUE(fs::exists(logs / "debug.log"));
  EXPECT_TRUE(fs::exists(logs / "debug.log.4"));

  bool hookRan = false;
  log->setOnClear([&] { hookRan = true; });
  log->clear();
  EXPECT_TRUE(hookRan);
  for (const char* name : {"debug.log", "debug.log.1", "debug.log.4"}) EXPECT_FALSE(fs::exists(logs / name)) << name;
  EXPECT_TRUE(fs::exists(logs / "pet.log"));

  // Open summaries are discarded, and the next write starts a new file.
  log->write("info", "http.summary", {{"route", "r"}, {"durationMs", 3}});
  log->clear();
  advanceTo(2000);
  log->write("info", "after.clear", {});
  auto lines = records();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text("event", ""), "after.clear");
  EXPECT_EQ(lines[0].text("runtimeId", ""), log->runtimeID());
}

TEST_F(RuntimeLogRead, ClearStopsAtALinkedGeneration) {
  auto log = makeLog();
  kw::testing::TemporaryFolder elsewhere;
  writeFile(elsewhere / "target", "keep");
  fs::create_directory(logs);
  for (const char* name : {"debug.log", "debug.log.1", "debug.log.3"}) writeFile(logs / name, "x\n");
  fs::create_symlink(elsewhere / "target", logs / "debug.log.2");

  EXPECT_EQ(failureOf([&] { log->clear(); }), "diagnostic_file_unavailable");
  EXPECT_FALSE(fs::exists(logs / "debug.log"));
  EXPECT_FALSE(fs::exists(logs / "debug.log.1"));
  EXPECT_TRUE(fs::is_symlink(logs / "debug.log.2"));
  EXPECT_TRUE(fs::exists(logs / "debug.log.3"));
  EXPECT_EQ(readFile(elsewhere / "target"), "keep");
}

class RuntimeLogExport : public RuntimeLogRead {
 protected:
  JSONValue document(const std::string& backend) {
    return kw::parseJSON(R"({"client":)" + pageJSON(entryJSON("")) + R"(,"backend":)" + backend +
                         R"(,"capturedAt":"2026-03-01T09:15:02Z","clientIssue":null})");
  }
  std::size_t filesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

TEST_F(RuntimeLogExport, WritesPrettySortedJSONAndLeavesNoTemporary) {
  auto log = makeLog();
  kw::testing::TemporaryFolder out;
  writeFile(out / "Kelwick-diagnostics.json", "old");
  const JSONValue doc = document("null");
  log->exportTo(doc, out / "Kelwick-diagnostics.json");

  const std::string text = readFile(out / "Kelwick-diagnostics.json");
  EXPECT_EQ(kw::parseJSON(text), doc);
  EXPECT_NE(text.find("\n  \"backend\": null,\n  \"capturedAt\""), std::string::npos) << text;
  EXPECT_EQ(filesIn(out.path()), 1u);
  EXPECT_EQ(modeOf(out / "Kelwick-diagnostics.json"), 0600u);
}

TEST_F(RuntimeLogExport, RefusesBadDocumentsAndTheLogsFolder) {
  auto log = makeLog();
  kw::testing::TemporaryFolder out;
  fs::create_directory(logs);
  fs::create_directory_symlink(logs, out / "logs-link");
  const std::string backendPage = pageJSON(
      R"({"time":"2026-03-01T09:15:02Z","source":"backend","level":50,"levelLabel":"error","event":"e","runtimeId":"B"})");

  struct Case {
    JSONValue document;
    fs::path destination;
    const char* failure;
  } cases[] = {
      {document(backendPage), out / "ok.json", ""},
      {document(pageJSON(entryJSON(""))), out / "a.json", "invalid_diagnostic_response"},  // client entries as backend
      {kw::parseJSON(R"({"backend":null})"), out / "a.json", "invalid_diagnostic_response"},
      {kw::parseJSON("[]"), out / "a.json", "invalid_diagnostic_response"},
      {document("null"), logs / "export.json", "invalid_diagnostic_export"},
      {document("null"), out / "logs-link" / "export.json", "invalid_diagnostic_export"},
      {document("null"), out / "missing-folder" / "a.json", "diagnostic_file_unavailable"},
      {document("null"), out.path(), "diagnostic_export_failed"},  // a folder is in the way
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { log->exportTo(c.document, c.destination); }), c.failure) << c.destination;
  }
  EXPECT_EQ(filesIn(logs), 0u);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"logs-link", "ok.json"}));
}
