#include "app/devtools/NativeLogViewModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/devtools/FakeDeveloperStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeDeveloperStore;

std::vector<std::string> events(const std::vector<DiagnosticRow>& rows) {
  std::vector<std::string> out;
  for (const DiagnosticRow& row : rows) out.push_back(row.value.text("event", ""));
  return out;
}

class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("zh-CN");
    store.diagnostics = [this](const std::string&, const std::string&) { return parseJSON(document); };
  }

  ManualExecutor executor;
  FakeDeveloperStore store;
  std::string document = R"({
    "level": "all", "correlationId": "",
    "client": {"entries": [{"event": "a"}, {"event": "b"}, {"event": "c"}], "truncated": true},
    "clientIssue": null,
    "backend": null, "backendIssue": "backend_not_connected"})";
};

TEST_F(LogViewTest, firstLoadListsNewestFirstAndTellsTheServiceIsNotConnected) {
  NativeLogViewModel view(store, executor);
  EXPECT_FALSE(view.exportEnabled());
  EXPECT_TRUE(view.snapshot().client.empty());
  view.appear();
  executor.advance(1ms);
  EXPECT_TRUE(view.busy());
  EXPECT_FALSE(view.exportEnabled());
  executor.advance(50ms);
  EXPECT_FALSE(view.busy());
  EXPECT_EQ(store.queries, (std::vector<std::pair<std::string, std::string>>{{"all", ""}}));
  EXPECT_EQ(events(view.snapshot().client), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(view.exportEnabled());

  const auto client = view.clientSection();
  EXPECT_EQ(client.title, "客户端");
  EXPECT_FALSE(client.issue);
  EXPECT_EQ(client.truncated, "仅显示最近的匹配记录；导出包含当前筛选结果。");
  const auto service = view.serviceSection();
  EXPECT_EQ(service.issue, "服务未连接，本机日志仍可查看和导出。");
  EXPECT_TRUE(service.rows->empty());
  EXPECT_FALSE(service.truncated);

  // Shown again with a document: nothing is loaded.
  view.appear();
  executor.advance(50ms);
  EXPECT_EQ(store.queries.size(), 1u);
}

TEST_F(LogViewTest, everyRefreshBuildsNewRowIdentities) {
  NativeLogViewModel view(store, executor);
  view.appear();
  executor.advance(50ms);
  const std::string first = view.snapshot().client.front().id;
  view.refreshPressed();
  executor.advance(50ms);
  EXPECT_NE(view.snapshot().client.front().id, first);
  EXPECT_EQ(events(view.snapshot().client), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(LogViewTest, issueLinesAndTruncationNoteFollowTheDocument) {
  struct Case {
    const char* document;
    std::optional<std::string> clientIssue;
    bool truncated;
  };
  const std::vector<Case> cases = {
      {R"({"clientIssue": "invalid_diagnostic_query", "client": {"entries": []}})",
       "日志暂不可用：invalid_diagnostic_query", false},
      {R"({"client": {"entries": [], "truncated": "true"}})", std::nullopt, false},
      {R"({"client": {"entries": [], "truncated": 1}})", std::nullopt, false},
      {R"({"clientIssue": 3, "client": {"entries": {}, "truncated": true}})", std::nullopt, true},
  };
  for (const Case& c : cases) {
    NativeLogViewModel view(store, executor, parseJSON(c.document));
    const auto section = view.clientSection();
    EXPECT_EQ(section.issue, c.clientIssue) << c.document;
    EXPECT_EQ(section.truncated.has_value(), c.truncated) << c.document;
    EXPECT_TRUE(section.rows->empty()) << c.document;
    EXPECT_FALSE(view.serviceSection().issue) << c.document;
  }
}

TEST_F(LogViewTest, recordLinesAndTheirRelatedId) {
  struct Case {
    const char* record;
    NativeLogViewModel::Record shown;
  };
  const std::vector<Case> cases = {
      {R"({"event": "chat.send", "time": "09:30", "levelLabel": "WARN", "code": "timeout",
           "operationId": "op-1", "requestId": "rq-1"})",
       {"chat.send", "09:30 · 警告 · timeout", "op-1"}},
      {R"({"levelLabel": "notice", "requestId": "rq-2", "operationId": 7})", {"", "notice", "rq-2"}},
      {R"({"event": 3, "time": 5, "code": "x"})", {"", "x", std::nullopt}},
      {R"({})", {"", "", std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeLogViewModel::record(parseJSON(c.record)), c.shown) << c.record;
}

TEST_F(LogViewTest, levelTitlesLowerCaseOnlyForTheLookup) {
  EXPECT_EQ(nativeLogLevelTitle("WARN"), "警告");
  EXPECT_EQ(nativeLogLevelTitle("debug"), "详细");
  EXPECT_EQ(nativeLogLevelTitle("Notice"), "Notice");
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(nativeLogLevelTitle("Error"), "Error");
  EXPECT_EQ(nativeLogLevelTitle("all"), "All");
  EXPECT_EQ(nativeLogLevelTitle("info"), "Information");
  NativeLocalization::setLanguage("zh-CN");
}

TEST_F(LogViewTest, theQueryTrimsTheIdButTheFieldKeepsIt) {
  NativeLogViewModel view(store, executor);
  view.setCorrelationID("  op-9\n");
  EXPECT_TRUE(store.queries.empty());  // typing alone loads nothing
  view.submitCorrelation();
  executor.advance(50ms);
  EXPECT_EQ(store.queries.back(), (std::pair<std::string, std::string>{"all", "op-9"}));
  EXPECT_EQ(view.correlationID(), "  op-9\n");

  view.setLevel("warn");
  executor.advance(50ms);
  EXPECT_EQ(store.queries.back(), (std::pair<std::string, std::string>{"warn", "op-9"}));

  view.showRelated("rq-4");
  executor.advance(50ms);
  EXPECT_EQ(view.correlationID(), "rq-4");
  EXPECT_EQ(store.queries.back(), (std::pair<std::string, std::string>{"warn", "rq-4"}));
}

TEST_F(LogViewTest, aRefreshAskedForWhileOneRunsIsDropped) {
  NativeLogViewModel view(store, executor);
  view.refreshPressed();
  executor.advance(5ms);
  ASSERT_TRUE(view.busy());
  view.refreshPressed();
  view.setLevel("error");
  view.appear();
  executor.advance(100ms);
  EXPECT_EQ(store.queries.size(), 1u);
  EXPECT_EQ(view.level(), "error");
  EXPECT_FALSE(view.busy());
}

TEST_F(LogViewTest, exportWritesTheDocumentItStartedWith) {
  NativeLogViewModel view(store, executor, parseJSON(R"({"level": "info", "client": {"entries": [{"event": "x"}]}})"));
  EXPECT_EQ(view.level(), "info");
  store.commandDelay = 100ms;  // the save dialog stays open
  view.exportPressed();
  executor.advance(1ms);
  view.refreshPressed();
  executor.advance(200ms);
  ASSERT_EQ(store.exported.size(), 1u);
  EXPECT_EQ(store.exported[0].text("level", ""), "info");
  EXPECT_EQ(view.message(), "日志已导出。");
  EXPECT_FALSE(view.busy());
}

TEST_F(LogViewTest, exportOutcomes) {
  struct Case {
    std::optional<bool> outcome;
    std::string message;
    std::vector<FakeDeveloperStore::Failure> failures;
  };
  const std::vector<Case> cases = {
      {true, "日志已导出。", {}},
      {false, "", {}},
      {std::nullopt, "日志导出失败，请重试。", {{"error", "diagnostics.export_failed", "disk_full", "export"}}},
  };
  for (const Case& c : cases) {
    FakeDeveloperStore local;
    local.exportOutcome = c.outcome;
    NativeLogViewModel view(local, executor, parseJSON(R"({"client": {"entries": []}})"));
    view.exportPressed();
    executor.advance(50ms);
    EXPECT_EQ(view.message(), c.message);
    EXPECT_EQ(local.failures, c.failures);
  }
}

TEST_F(LogViewTest, clearAsksFirstAndReloadsOnlyWhenItWorked) {
  NativeLogViewModel view(store, executor);
  view.askClear();
  EXPECT_TRUE(view.confirmingClear());
  view.dismissClear();
  executor.advance(50ms);
  EXPECT_EQ(store.clears, 0);

  view.askClear();
  view.confirmClear();
  EXPECT_FALSE(view.confirmingClear());
  executor.advance(50ms);
  EXPECT_EQ(store.clears, 1);
  EXPECT_EQ(store.queries.size(), 1u);
  EXPECT_EQ(view.message(), "");

  store.clearFails = true;
  view.askClear();
  view.confirmClear();
  executor.advance(50ms);
  EXPECT_EQ(store.clears, 2);
  EXPECT_EQ(store.queries.size(), 1u);
  EXPECT_EQ(view.message(), "日志清空失败，请重试。");
  EXPECT_EQ(store.failures, (std::vector<FakeDeveloperStore::Failure>{
                                {"error", "diagnostics.clear_failed", "runtime_log_write_failed", "clear"}}));

  view.revealLogFile();
  EXPECT_EQ(store.reveals, 1);
}

TEST_F(LogViewTest, aViewThatGoesMidLoadIsLeftAlone) {
  auto view = std::make_unique<NativeLogViewModel>(store, executor);
  view->appear();
  executor.advance(5ms);
  view.reset();
  executor.advance(100ms);
  EXPECT_EQ(store.queries.size(), 1u);
}

}  // namespace

}  // namespace kw
