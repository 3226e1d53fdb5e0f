#include "app/settings/NativeIntegrationSettingsModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;
using Model = NativeIntegrationSettingsModel;

std::function<JSONValue(const JSONValue::Object&)> answering(const char* json) {
  return [value = parseJSON(json)](const JSONValue::Object&) { return value; };
}

class IntegrationsTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSettingsStore store;
  std::unique_ptr<Model> model;

  void SetUp() override {
    NativeLanguage::shared().apply("zh-CN");
    store.reading.connected = true;
    store.reading.eventPushAvailable = true;
    model = std::make_unique<Model>(store, executor);
  }
  void TearDown() override {
    model.reset();
    executor.advance(1s);
  }
  void settings(const char* json) {
    store.change([&](NativeSettingsReading& r) { r.settings = parseJSON(json); });
  }
  void status(const char* external) {
    store.answers["integrations.status"] = answering(external);
  }
  void settle() { executor.advance(1s); }
  std::vector<JSONValue> params(const std::string& name) const {
    std::vector<JSONValue> found;
    for (const auto& call : store.calls) {
      if (call.name == name) found.push_back(call.params);
    }
    return found;
  }
  // Appears with a status whose workspaces are given, and waits for it.
  void appearWith(const char* result) {
    status(result);
    model->appear();
    settle();
  }
};

// --- The shell ---

TEST_F(IntegrationsTest, sectionsFollowTheEditionTheBackendAndThePage) {
  struct Case {
    bool sandboxed;
    bool eventPush;
    const char* page;
    std::vector<std::string> sections;
    bool footer;
  };
  for (const Case& c : {
           Case{false, true, "root", {"external", "webhook"}, false},
           Case{false, false, "root", {"external"}, true},
           Case{true, true, "root", {"webhook"}, false},
           Case{true, false, "root", {}, true},
           Case{false, true, "external", {"external"}, false},
           Case{false, true, "webhook", {"webhook"}, false},
           // A page whose section is no longer offered: only its back row.
           Case{false, false, "webhook", {}, true},
           Case{true, true, "external", {}, false},
       }) {
    SCOPED_TRACE(std::string(c.page) + (c.sandboxed ? " sandboxed" : "") + (c.eventPush ? " push" : ""));
    store.reading.sandboxed = c.sandboxed;
    store.reading.eventPushAvailable = c.eventPush;
    model->openPage(c.page);
    EXPECT_EQ(model->sections(), c.sections);
    EXPECT_EQ(model->unavailableFooter(), c.footer);
    const auto rows = model->rootRows();
    if (std::string(c.page) == "root") {
      ASSERT_EQ(rows.size(), c.sections.size());
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].id, c.sections[i]);
    } else {
      EXPECT_TRUE(rows.empty());
    }
  }
  model->back();
  EXPECT_EQ(model->page(), "root");
}

TEST_F(IntegrationsTest, rootRowsCarryTheirSearchRowsAndThePendingLine) {
  store.reading.snapshot = parseJSON(R"({"persistentT1": {"agentPendingCount": 2.7}})");
  const auto rows = model->rootRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Model::RootRow{"external", "外部 Agent", "2 个工作区等待确认", "externalAgentActivity.enabled"}));
  EXPECT_EQ(rows[1], (Model::RootRow{"webhook", "发送给自己的 Agent", "", "agentObservationWebhook"}));
  NativeLanguage::shared().apply("en-US");
  EXPECT_EQ(model->rootRows()[0].detail, "Workspaces awaiting approval: 2");
  NativeLanguage::shared().apply("zh-CN");
}

TEST_F(IntegrationsTest, thePendingLineShowsOnlyAWholeCountAboveZeroWithinRange) {
  struct Case {
    const char* snapshot;
    double count;
    const char* line;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {
           Case{R"({})", 0, ""},
           Case{R"({"persistentT1": {"agentPendingCount": "3"}})", 0, ""},
           Case{R"({"persistentT1": {"agentPendingCount": 0}})", 0, ""},
           Case{R"({"persistentT1": {"agentPendingCount": -1}})", -1, ""},
           Case{R"({"persistentT1": {"agentPendingCount": 2.7}})", 2.7, "2 个工作区等待确认"},
           Case{R"({"persistentT1": {"agentPendingCount": 3}})", 3, "3 个工作区等待确认"},
           Case{R"({"persistentT1": {"agentPendingCount": 0.5}})", 0.5, ""},
           Case{R"({"persistentT1": {"agentPendingCount": 1e300}})", 1e300, ""},
           Case{nullptr, nan, ""},
           Case{nullptr, inf, ""},
       }) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(Model::pendingLine(c.count), c.line);
    if (c.snapshot == nullptr) continue;
    store.reading.snapshot = parseJSON(c.snapshot);
    EXPECT_EQ(model->rootRows()[0].detail, c.line);
  }
}

TEST_F(IntegrationsTest, aSearchForTheIntakeSwitchOpensTheIntakePageAndNothingElseMovesIt) {
  model->appear();
  model->openPage("webhook");
  store.navigation.settings().select(NativeSettingsPane::general, std::string("externalAgentActivity.enabled"));
  executor.runUntilIdle();
  EXPECT_EQ(model->page(), "external");

  store.navigation.settings().select(NativeSettingsPane::general, std::string("agentObservationWebhook"));
  executor.runUntilIdle();
  EXPECT_EQ(model->page(), "external");

  // Off screen, requests are not followed; on appearance the last one is.
  model->back();
  model->disappear();
  store.navigation.settings().select(NativeSettingsPane::general, std::string("externalAgentActivity.enabled"));
  executor.runUntilIdle();
  EXPECT_EQ(model->page(), "root");
  model->appear();
  EXPECT_EQ(model->page(), "external");
}

TEST_F(IntegrationsTest, aSandboxedEditionReadsNoStatusAndIgnoresTheIntakeSearch) {
  store.reading.sandboxed = true;
  store.navigation.settings().select(NativeSettingsPane::general, std::string("externalAgentActivity.enabled"));
  model->appear();
  store.navigation.settings().select(NativeSettingsPane::general, std::string("externalAgentActivity.enabled"));
  settle();
  EXPECT_EQ(model->page(), "root");
  EXPECT_TRUE(params("integrations.status").empty());
}

TEST_F(IntegrationsTest, appearanceReadsTheStatusAndAFailedReadLeavesItNull) {
  appearWith(R"({"externalAgent": {"receiverUrl": "http://127.0.0.1:4100", "workspaces": []}})");
  EXPECT_EQ(params("integrations.status").size(), 1u);
  EXPECT_EQ(model->externalStatus().text("receiverUrl", ""), "http://127.0.0.1:4100");

  store.failing["integrations.status"] = "backend_not_connected";
  model->disappear();
  model->appear();
  settle();
  EXPECT_TRUE(model->externalStatus().isNull());
  EXPECT_EQ(store.errorStages.back(), "perform.integrations.status");
  EXPECT_EQ(model->rootRows().size(), 2u);

  store.failing.clear();
  status(R"({"running": true})");
  model->disappear();
  model->appear();
  settle();
  EXPECT_TRUE(model->externalStatus().isNull());
}

TEST_F(IntegrationsTest, overlappingStatusReadsLeaveTheLastToFinish) {
  int served = 0;
  store.answers["integrations.status"] = [&](const JSONValue::Object&) {
    ++served;
    return JSONValue::object({{"externalAgent", JSONValue::object({{"status", JSONValue(served)}})}});
  };
  store.commandDelays["integrations.status"] = 200ms;
  model->appear();  // finishes second, as the second answer
  executor.advance(10ms);
  store.commandDelays["integrations.status"] = 20ms;
  store.commandDelays["integrations.hooks.repair"] = 1ms;
  model->repairHooks();  // its read finishes first
  executor.advance(100ms);
  EXPECT_EQ(model->externalStatus().number("status", 0), 1);
  settle();
  EXPECT_EQ(model->externalStatus().number("status", 0), 2);
}

// --- Coding-agent intake ---

TEST_F(IntegrationsTest, theSwitchesReadTheirDefaultsAndPatchOneMemberEach) {
  EXPECT_FALSE(model->intakeEnabled());
  EXPECT_TRUE(model->notifyWaits());
  EXPECT_FALSE(model->permissionSyncPending());
  settings(R"({"externalAgentActivity": {"enabled": true, "notifyWaits": "no", "permissionSyncPending": true}})");
  EXPECT_TRUE(model->intakeEnabled());
  EXPECT_TRUE(model->notifyWaits());
  EXPECT_TRUE(model->permissionSyncPending());

  model->setIntakeEnabled(false);
  model->setNotifyWaits(false);
  settle();
  ASSERT_EQ(store.patches.size(), 2u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"externalAgentActivity": {"enabled": false}})"));
  EXPECT_EQ(JSONValue(store.patches[1]), parseJSON(R"({"externalAgentActivity": {"notifyWaits": false}})"));
}

TEST_F(IntegrationsTest, theReceiverLineFollowsTheSwitchAndTheReceiverAddress) {
  struct Case {
    const char* settings;
    const char* result;
    const char* line;
  };
  for (const Case& c : {
           Case{R"({})", R"({"externalAgent": {"receiverUrl": "http://127.0.0.1:4100"}})", "接收已关闭"},
           Case{R"({"externalAgentActivity": {"enabled": true}})", R"({"externalAgent": {"receiverUrl": ""}})",
                "接收服务尚未就绪"},
           Case{R"({"externalAgentActivity": {"enabled": true}})", R"({})", "接收服务尚未就绪"},
           Case{R"({"externalAgentActivity": {"enabled": true}})",
                R"({"externalAgent": {"receiverUrl": "http://127.0.0.1:4100"}})", "接收已开启，等待 Agent 事件"},
       }) {
    SCOPED_TRACE(c.line);
    settings(c.settings);
    model->disappear();
    appearWith(c.result);
    EXPECT_EQ(model->statusLine(), c.line);
  }
}

TEST_F(IntegrationsTest, aListedWorkspaceIsAllowedInTwoSteps) {
  appearWith(R"({"externalAgent": {"workspaces": [
      {"rootPath": "/home/ann/kelwick", "status": "pending"}, {"rootPath": "/home/ann/notes", "status": "allowed"},
      {"rootPath": "/home/ann/old"}]}})");
  const auto rows = model->workspaceRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Model::WorkspaceRow{"/home/ann/kelwick", false}));
  EXPECT_EQ(rows[1], (Model::WorkspaceRow{"/home/ann/notes", true}));
  EXPECT_FALSE(rows[2].allowed);

  store.answers["integrations.workspace.choose"] = answering(R"({"path": "/home/ann/kelwick"})");
  model->workspaceAction(0);
  settle();
  ASSERT_EQ(params("integrations.workspace.choose").size(), 1u);
  EXPECT_EQ(params("integrations.workspace.choose")[0], parseJSON(R"({"rootPath": "/home/ann/kelwick"})"));
  EXPECT_EQ(model->workspacePath(), "/home/ann/kelwick");
  EXPECT_TRUE(params("integrations.workspace").empty());

  model->confirmWorkspace();
  settle();
  ASSERT_EQ(params("integrations.workspace").size(), 1u);
  EXPECT_EQ(params("integrations.workspace")[0],
            parseJSON(R"({"rootPath": "/home/ann/kelwick", "status": "allowed"})"));
  EXPECT_EQ(model->workspacePath(), "");
  EXPECT_EQ(params("integrations.status").size(), 2u);
  EXPECT_FALSE(model->workspaceAuthorizing());
}

TEST_F(IntegrationsTest, aRefusedOrCancelledChoiceChangesNothing) {
  store.answers["integrations.workspace.choose"] = answering(R"({"path": "/home/ann/first"})");
  model->chooseWorkspace();
  settle();
  EXPECT_EQ(params("integrations.workspace.choose")[0], parseJSON("{}"));
  EXPECT_EQ(model->workspacePath(), "/home/ann/first");

  // Another folder than the listed one: the store refuses the choice.
  store.failing["integrations.workspace.choose"] = "所选目录与操作目录不一致，请重新选择。";
  appearWith(R"({"externalAgent": {"workspaces": [{"rootPath": "/home/ann/kelwick", "status": "ignored"}]}})");
  model->workspaceAction(0);
  settle();
  EXPECT_EQ(model->workspacePath(), "/home/ann/first");
  EXPECT_FALSE(model->workspaceAuthorizing());
  EXPECT_EQ(store.errorStages.back(), "perform.integrations.workspace.choose");

  store.failing.clear();
  store.answers["integrations.workspace.choose"] = answering(R"({"path": null})");
  model->chooseWorkspace();
  settle();
  EXPECT_EQ(model->workspacePath(), "/home/ann/first");
}

TEST_F(IntegrationsTest, oneWorkspaceOperationAtATime) {
  appearWith(R"({"externalAgent": {"workspaces": [{"rootPath": "/w/a", "status": "allowed"},
      {"rootPath": "/w/b", "status": "pending"}]}})");
  store.answers["integrations.workspace.choose"] = answering(R"({"path": "/w/c"})");
  store.commandDelays["integrations.workspace.choose"] = 500ms;
  model->chooseWorkspace();
  executor.advance(1ms);
  EXPECT_TRUE(model->workspaceAuthorizing());
  model->chooseWorkspace();
  model->workspaceAction(0);
  model->workspaceAction(1);
  model->confirmWorkspace();
  settle();
  EXPECT_EQ(store.callNames(),
            (std::vector<std::string>{"integrations.status", "integrations.workspace.choose"}));
  EXPECT_FALSE(model->workspaceAuthorizing());
}

TEST_F(IntegrationsTest, aConfirmationKeepsThePathOnFailureAndClearsOnlyTheSamePath) {
  store.answers["integrations.workspace.choose"] = answering(R"({"path": "/w/a"})");
  model->chooseWorkspace();
  settle();
  store.failing["integrations.workspace"] = "backend_not_connected";
  model->confirmWorkspace();
  settle();
  EXPECT_EQ(model->workspacePath(), "/w/a");
  EXPECT_FALSE(model->workspaceAuthorizing());
  EXPECT_TRUE(params("integrations.status").empty());

  store.failing.clear();
  model->confirmWorkspace();
  settle();
  EXPECT_EQ(model->workspacePath(), "");
  EXPECT_EQ(params("integrations.workspace").size(), 2u);
  EXPECT_EQ(params("integrations.status").size(), 1u);
  // Nothing waits: a second press sends nothing.
  model->confirmWorkspace();
  settle();
  EXPECT_EQ(params("integrations.workspace").size(), 2u);
}

TEST_F(IntegrationsTest, blockingSendsTheRootAsListedAndReadsTheStatusWhateverHappens) {
  appearWith(R"({"externalAgent": {"workspaces": [{"status": "allowed"}, {"rootPath": "/w/a", "status": "allowed"}]}})");
  store.failing["integrations.workspace"] = "invalid_workspace";
  model->workspaceAction(0);
  settle();
  ASSERT_EQ(params("integrations.workspace").size(), 1u);
  EXPECT_EQ(params("integrations.workspace")[0], parseJSON(R"({"rootPath": null, "status": "ignored"})"));
  EXPECT_EQ(params("integrations.status").size(), 2u);
  EXPECT_FALSE(model->workspaceAuthorizing());

  store.failing.clear();
  model->workspaceAction(1);
  settle();
  EXPECT_EQ(params("integrations.workspace")[1], parseJSON(R"({"rootPath": "/w/a", "status": "ignored"})"));
  EXPECT_EQ(params("integrations.status").size(), 3u);
}

TEST_F(IntegrationsTest, theInstructionsComeFromTheFirstNonEmptyMemberOrTheFallback) {
  struct Case {
    const char* result;
    const char* shown;
  };
  for (const Case& c : {
           Case{R"({"externalAgent": {"installPrompt": "npx kelwick-hooks install", "receiverUrl": "u"}})",
                "npx kelwick-hooks install"},
           Case{R"({"externalAgent": {"installPrompt": "", "receiverUrl": "http://127.0.0.1:4100"}})",
                "http://127.0.0.1:4100"},
           Case{R"({"externalAgent": {"installPrompt": 3, "status": "stopped"}})", "stopped"},
           // An empty object: the result's own members.
           Case{R"({"externalAgent": {}, "installPrompt": "top level"})", "top level"},
           Case{R"({"externalAgent": "x", "status": "top"})", "top"},
           // An object with members but none usable: the fallback.
           Case{R"({"externalAgent": {"installPrompt": ""}, "status": "top"})", "连接状态已读取；详见运行诊断。"},
           Case{R"("running")", "连接状态已读取；详见运行诊断。"},
       }) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(Model::instructions(parseJSON(c.result)), c.shown);
  }

  status(R"({"externalAgent": {"installPrompt": "first"}})");
  model->readInstructions();
  settle();
  EXPECT_EQ(model->installInstructions(), "first");
  EXPECT_TRUE(model->externalStatus().isNull());
  store.failing["integrations.status"] = "backend_not_connected";
  model->readInstructions();
  settle();
  EXPECT_EQ(model->installInstructions(), "first");
}

TEST_F(IntegrationsTest, repairAndRotationReadTheStatusAfterwardsEvenWhenTheyFail) {
  store.failing["integrations.token.rotate"] = "binding_mismatch";
  model->repairHooks();
  model->rotateToken();
  settle();
  EXPECT_EQ(params("integrations.hooks.repair").size(), 1u);
  EXPECT_EQ(params("integrations.token.rotate").size(), 1u);
  EXPECT_EQ(params("integrations.status").size(), 2u);
}

// --- Event push ---

TEST_F(IntegrationsTest, thePolicyReadsItsDefaultsAndEachControlPatchesOnlyItsMember) {
  EXPECT_EQ(model->detailLevel(), "full");
  for (const char* key : {"activityCards", "dailyRecaps", "weeklyRecaps"}) EXPECT_TRUE(model->scope(key));
  EXPECT_FALSE(model->pushEnabled());

  settings(R"({"agentObservationWebhook": {"detailLevel": "verbose", "scopes": {"dailyRecaps": false},
      "enabled": true}})");
  EXPECT_EQ(model->detailLevel(), "verbose");
  EXPECT_TRUE(model->scope("activityCards"));
  EXPECT_FALSE(model->scope("dailyRecaps"));
  EXPECT_TRUE(model->scope("weeklyRecaps"));
  EXPECT_TRUE(model->pushEnabled());
  settings(R"({"agentObservationWebhook": {"scopes": [false]}})");
  EXPECT_TRUE(model->scope("dailyRecaps"));

  model->setScope("weeklyRecaps", false);
  model->setDetailLevel("compact");
  model->setPushEnabled(false);
  settle();
  ASSERT_EQ(store.patches.size(), 3u);
  EXPECT_EQ(JSONValue(store.patches[0]),
            parseJSON(R"({"agentObservationWebhook": {"scopes": {"weeklyRecaps": false}}})"));
  EXPECT_EQ(JSONValue(store.patches[1]), parseJSON(R"({"agentObservationWebhook": {"detailLevel": "compact"}})"));
  EXPECT_EQ(JSONValue(store.patches[2]), parseJSON(R"({"agentObservationWebhook": {"enabled": false}})"));
}

TEST_F(IntegrationsTest, theTestOutcomeSaysWhatTheReceiverAnswered) {
  struct Case {
    const char* result;
    const char* shown;
  };
  for (const Case& c : {
           Case{R"({"status": "sent"})", "已发送 · 接收端回执 已接受"},
           Case{R"({"status": "sent", "outcome": "202 queued"})", "已发送 · 接收端回执 202 queued"},
           Case{R"({"status": "sent", "outcome": ""})", "已发送 · 接收端回执 "},
           Case{R"({"status": "failed", "error": ""})", "测试未发送：failed"},
           Case{R"({"status": "failed", "error": "http_401", "reason": "r"})", "测试未发送：http_401"},
           Case{R"({"status": "Sent"})", "测试未发送：Sent"},
           Case{R"({})", "测试未发送：未返回回执"},
           Case{R"("sent")", "测试未发送：未返回回执"},
       }) {
    SCOPED_TRACE(c.result);
    store.answers["integrations.webhook.test"] = answering(c.result);
    model->sendTest();
    settle();
    EXPECT_EQ(model->testResult(), c.shown);
  }
  // A test that fails as a command keeps the last outcome.
  store.failing["integrations.webhook.test"] = "webhook_configuration_pending";
  model->sendTest();
  settle();
  EXPECT_EQ(model->testResult(), "测试未发送：未返回回执");
  EXPECT_EQ(store.errorStages.back(), "perform.integrations.webhook.test");
}

TEST_F(IntegrationsTest, aTaskThatEndsAfterTheBlockWentTouchesOnlyTheStore) {
  store.commandDelays["integrations.webhook.test"] = 100ms;
  store.commandDelays["integrations.workspace.choose"] = 100ms;
  model->sendTest();
  model->chooseWorkspace();
  model->appear();
  executor.advance(10ms);
  model.reset();
  settle();
  EXPECT_EQ(store.callNames().size(), 3u);
}

}  // namespace
}  // namespace kw
