#include "app/devtools/NativeDeveloperToolsModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/devtools/NativeDeveloperRuntimeActions.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/devtools/FakeDeveloperStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeDeveloperStore;
using Workspace = NativeDeveloperWorkspace;

class DeveloperToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("zh-CN");
    store.answers["app.info"] = [](const JSONValue::Object&) {
      return parseJSON(R"({"version": "1.4.0", "buildNumber": "88", "distribution": "direct",
                          "releaseChannel": 3, "shortCommitSha": "abc1234"})");
    };
    store.answers["diagnostics.logs"] = [](const JSONValue::Object& params) {
      return JSONValue::object({{"asked", JSONValue(params)}});
    };
    store.answers["logs.clear"] = [](const JSONValue::Object&) { return JSONValue::object({{"cleared", true}}); };
    store.answers["logs.reveal"] = [](const JSONValue::Object&) { return JSONValue::object({{"revealed", true}}); };
    store.answers["character.patch"] = [](const JSONValue::Object& params) { return JSONValue(params); };
  }
  std::vector<std::string> sent() const { return store.callNames(); }

  ManualExecutor executor;
  FakeDeveloperStore store;
};

TEST_F(DeveloperToolsTest, firstOpenShowsUnknownWhileBusyThenTheFacts) {
  store.settingsDocument = parseJSON(R"({"aiProvider": "openai"})");
  store.session = NativeDeveloperStore::Session{"http://127.0.0.1:8790/", {"memory", "chat", "activity"}};
  NativeDeveloperToolsModel tools(store, executor);
  EXPECT_EQ(tools.workspace(), Workspace::runtime);
  tools.appear();
  executor.advance(1ms);
  EXPECT_TRUE(tools.busy());
  EXPECT_EQ(tools.runtimeLines(),
            (std::vector<std::string>{"已连接 · openai", "版本 未知", "构建号：未知", "分发：未知", "发布通道：未知",
                                      "提交：未知", "后端：http://127.0.0.1:8790/",
                                      "会话能力：activity, chat, memory"}));
  executor.advance(10ms);
  EXPECT_FALSE(tools.busy());
  EXPECT_FALSE(tools.modelCardShown());
  EXPECT_EQ(tools.runtimeLines(),
            (std::vector<std::string>{"已连接 · openai", "版本 1.4.0", "构建号：88", "分发：direct", "发布通道：未知",
                                      "提交：abc1234", "后端：http://127.0.0.1:8790/",
                                      "会话能力：activity, chat, memory"}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"app.info"}));
}

TEST_F(DeveloperToolsTest, withoutASessionTheBackendLinesSayNotConnected) {
  store.status = "";
  store.failing["app.info"] = "host_unavailable";
  NativeDeveloperToolsModel tools(store, executor);
  tools.appear();
  executor.advance(10ms);
  const auto lines = tools.runtimeLines();
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "版本 未知");
  EXPECT_EQ(lines[6], "后端：未连接");
  EXPECT_EQ(lines[7], "会话能力：未连接");
  EXPECT_EQ(store.errors, (std::vector<std::pair<std::string, std::string>>{{"perform.app.info", "host_unavailable"}}));
  // A session with no capabilities shows an empty list.
  store.session = NativeDeveloperStore::Session{"", {}};
  EXPECT_EQ(tools.runtimeLines()[6], "后端：未连接");
  EXPECT_EQ(tools.runtimeLines()[7], "会话能力：");
}

TEST_F(DeveloperToolsTest, switchesClearTheResultAndOnlyRuntimeAndLiveAsk) {
  NativeDeveloperToolsModel tools(store, executor);
  tools.appear();
  executor.advance(10ms);
  ASSERT_FALSE(tools.model().isNull());
  for (Workspace quiet : {Workspace::activity, Workspace::character, Workspace::trace}) {
    tools.select(Workspace::runtime);
    executor.advance(10ms);
    tools.clearLogs();  // any action leaves a result
    executor.advance(10ms);
    ASSERT_FALSE(tools.extra().isNull());
    const std::size_t before = store.calls.size();
    tools.select(quiet);
    EXPECT_TRUE(tools.extra().isNull()) << rawValue(quiet);
    executor.advance(10ms);
    EXPECT_TRUE(tools.model().isNull()) << rawValue(quiet);
    EXPECT_FALSE(tools.modelCardShown());
    EXPECT_FALSE(tools.busy());
    EXPECT_EQ(store.calls.size(), before) << rawValue(quiet);
  }
  tools.select(Workspace::live);
  executor.advance(10ms);
  ASSERT_EQ(store.calls.back().name, "diagnostics.logs");
  EXPECT_EQ(store.calls.back().params, parseJSON(R"({"level": "all", "correlationId": ""})"));
  EXPECT_TRUE(tools.modelCardShown());
}

TEST_F(DeveloperToolsTest, inspectRelatedQueriesTheLiveLogsWithTheId) {
  NativeDeveloperToolsModel tools(store, executor);
  tools.select(Workspace::trace);
  tools.setCorrelationID("op-3");
  executor.advance(10ms);
  EXPECT_TRUE(store.calls.empty());  // typing sends nothing
  tools.setLevel("warn");            // the live query takes it along
  executor.advance(10ms);
  tools.inspectRelated();
  executor.advance(10ms);
  EXPECT_EQ(tools.workspace(), Workspace::live);
  ASSERT_EQ(store.calls.size(), 1u);
  EXPECT_EQ(store.calls[0].params, parseJSON(R"({"level": "warn", "correlationId": "op-3"})"));
}

TEST_F(DeveloperToolsTest, statePatchMustBeAJSONObject) {
  struct Case {
    const char* text;
    bool sent;
    std::string errorPrefix;
  };
  const std::vector<Case> cases = {
      {"{}", true, ""},
      {R"({"mood": "warm"})", true, ""},
      {"[1]", false, "状态补丁必须是 JSON 对象"},
      {"{", false, ""},  // the decoder's own message
  };
  for (const Case& c : cases) {
    FakeDeveloperStore local;
    local.answers = store.answers;
    NativeDeveloperToolsModel tools(local, executor);
    tools.select(Workspace::character);
    executor.advance(10ms);
    EXPECT_EQ(tools.characterPatch(), "{}");
    tools.setCharacterPatch(c.text);
    tools.applyCharacterPatch();
    executor.advance(10ms);
    EXPECT_EQ(tools.characterPatch(), c.text);
    if (c.sent) {
      ASSERT_EQ(local.callNames(), (std::vector<std::string>{"character.patch"})) << c.text;
      EXPECT_EQ(local.calls[0].params, parseJSON(c.text));
      EXPECT_EQ(tools.extra(), parseJSON(c.text));
      EXPECT_EQ(local.refreshes, 1);  // the store refreshes after a patch
      EXPECT_TRUE(local.errors.empty());
    } else {
      EXPECT_TRUE(local.calls.empty()) << c.text;
      ASSERT_EQ(local.errors.size(), 1u) << c.text;
      EXPECT_EQ(local.errors[0].first, "developer.character_patch");
      EXPECT_FALSE(local.errors[0].second.empty());
      if (!c.errorPrefix.empty()) {
        EXPECT_EQ(local.errors[0].second, c.errorPrefix);
      }
    }
  }
}

TEST_F(DeveloperToolsTest, clearLogsRequeriesAndRevealDoesNot) {
  NativeDeveloperToolsModel tools(store, executor);
  tools.select(Workspace::live);
  executor.advance(10ms);
  store.calls.clear();
  tools.clearLogs();
  executor.advance(20ms);
  EXPECT_EQ(sent(), (std::vector<std::string>{"logs.clear", "diagnostics.logs"}));
  EXPECT_EQ(tools.extra(), parseJSON(R"({"cleared": true})"));

  store.calls.clear();
  tools.revealLogs();
  executor.advance(20ms);
  EXPECT_EQ(sent(), (std::vector<std::string>{"logs.reveal"}));
  EXPECT_EQ(tools.extra(), parseJSON(R"({"revealed": true})"));

  // Without an answer the result section goes.
  store.failing["logs.reveal"] = "no_log_file";
  tools.revealLogs();
  executor.advance(20ms);
  EXPECT_TRUE(tools.extra().isNull());
  EXPECT_EQ(store.errors.back().first, "perform.logs.reveal");

  tools.select(Workspace::activity);
  tools.openProfileFolder();
  EXPECT_EQ(store.folderOpenings, 1);
}

TEST_F(DeveloperToolsTest, overlappingRefreshesShowTheAnswerThatArrivesLast) {
  int answered = 0;
  store.answers["diagnostics.logs"] = [&](const JSONValue::Object& params) {
    return JSONValue::object({{"n", JSONValue(++answered)}, {"level", params.at("level")}});
  };
  NativeDeveloperToolsModel tools(store, executor);
  tools.select(Workspace::live);
  store.commandDelays["diagnostics.logs"] = 50ms;
  executor.advance(1ms);  // the first query, slow, is out
  store.commandDelays["diagnostics.logs"] = 10ms;
  tools.setLevel("error");
  executor.advance(20ms);
  EXPECT_EQ(tools.model().text("level", ""), "error");
  executor.advance(50ms);
  // The older query answered last, and is what shows.
  EXPECT_EQ(tools.model().text("level", ""), "all");
  EXPECT_FALSE(tools.busy());
}

TEST_F(DeveloperToolsTest, copyWritesTheModelCompactly) {
  NativeDeveloperToolsModel tools(store, executor);
  EXPECT_EQ(tools.copyText(), "null");
  tools.appear();
  executor.advance(10ms);
  EXPECT_EQ(tools.copyText(), writeJSON(tools.model()));
}

TEST(NativeDeveloperWorkspaceTest, rawValuesAndTitles) {
  NativeLocalization::setLanguage("en-US");
  EXPECT_EQ(nativeDeveloperWorkspace("live"), Workspace::live);
  EXPECT_FALSE(nativeDeveloperWorkspace("Live"));
  EXPECT_EQ(title(Workspace::live), "Model & logs");
  NativeLocalization::setLanguage("zh-CN");
  EXPECT_EQ(title(Workspace::trace), "提示追踪");
}

TEST_F(DeveloperToolsTest, runtimeControlsReadTheDebugSettingsAndPatchEachChange) {
  using Actions = NativeDeveloperRuntimeActions;
  const auto& reflection = Actions::switches().at(0);
  const auto& threshold = Actions::values().at(0);
  struct Case {
    const char* settings;
    bool on;
    double value;
  };
  const std::vector<Case> cases = {
      {R"({})", true, 0.08},
      {R"({"debug": 3})", true, 0.08},
      {R"({"debug": {"userProfileReflectionEnabled": "false", "activitySamplingMinTextDeltaRatio": "0.5"}})", true,
       0.08},
      {R"({"debug": {"userProfileReflectionEnabled": false, "activitySamplingMinTextDeltaRatio": 1}})", false, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Actions::switchState(parseJSON(c.settings), reflection), c.on) << c.settings;
    EXPECT_EQ(Actions::value(parseJSON(c.settings), threshold), c.value) << c.settings;
  }
  EXPECT_EQ(Actions::valueText(1.0), "1.00");
  EXPECT_EQ(Actions::valueText(0.08), "0.08");

  Actions actions(store, executor);
  actions.setValue(threshold.key, 0.4);
  actions.setValue(threshold.key, 0.5);
  actions.setSwitch(reflection.key, false);
  executor.advance(50ms);
  ASSERT_EQ(store.patches.size(), 3u);
  EXPECT_EQ(JSONValue(store.patches[1]), parseJSON(R"({"debug": {"activitySamplingMinTextDeltaRatio": 0.5}})"));
  EXPECT_EQ(JSONValue(store.patches[2]), parseJSON(R"({"debug": {"userProfileReflectionEnabled": false}})"));
  EXPECT_EQ(Actions::valueText(Actions::value(store.settings(), threshold)), "0.50");
  EXPECT_FALSE(Actions::switchState(store.settings(), reflection));

  // A refused patch leaves the switch as the settings hold it.
  store.refusePatches = "settings_rejected";
  actions.setSwitch(reflection.key, true);
  executor.advance(50ms);
  EXPECT_FALSE(Actions::switchState(store.settings(), reflection));
  EXPECT_EQ(store.errors.back().first, "patch_settings");
}

}  // namespace

}  // namespace kw
