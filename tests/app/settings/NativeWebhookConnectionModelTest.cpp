#include "app/settings/NativeWebhookConnectionModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {

namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;
using Model = NativeWebhookConnectionModel;

constexpr const char* kSaved = R"({"agentObservationWebhook": {"url": "https://hooks.example.com/in",
    "preset": "generic", "handlingInstructions": "Summarise", "openClawTarget": "agent", "openClawAgentId": "",
    "openClawChannel": "", "openClawTo": "", "hasBearerToken": true, "hasSigningSecret": false,
    "configurationPending": false}})";

class WebhookSheetTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  FakeSettingsStore store;
  std::unique_ptr<Model> model;

  void SetUp() override { NativeLanguage::shared().apply("zh-CN"); }
  void TearDown() override {
    model.reset();
    executor.advance(1s);
  }
  void open(const char* settings) {
    store.reading.settings = parseJSON(settings);
    model = std::make_unique<Model>(store, executor);
    model->load();
  }
  void settle() { executor.advance(1s); }
};

TEST_F(WebhookSheetTest, anEmptyConnectionLoadsTheDefaultsAndCannotBeSaved) {
  open("{}");
  EXPECT_EQ(model->webhookURL(), "");
  EXPECT_EQ(model->preset(), "generic");
  EXPECT_EQ(model->openClawTarget(), "agent");
  EXPECT_FALSE(model->hasBearerToken());
  EXPECT_FALSE(model->hasSigningSecret());
  EXPECT_FALSE(model->configurationPending());
  EXPECT_FALSE(model->webhookDirty());
  EXPECT_FALSE(model->saveEnabled());
  model->save();
  settle();
  EXPECT_TRUE(store.patches.empty());
}

TEST_F(WebhookSheetTest, everyFieldMakesTheSheetDirtyTheHiddenOpenClawOnesToo) {
  struct Case {
    const char* field;
    std::function<void(Model&, std::string)> set;
  };
  for (const Case& c : {
           Case{"url", &Model::setWebhookURL},
           Case{"preset", &Model::setPreset},
           Case{"handling", &Model::setHandling},
           Case{"target", &Model::setOpenClawTarget},
           Case{"agent id", &Model::setAgentID},
           Case{"channel", &Model::setChannel},
           Case{"recipient", &Model::setRecipient},
           Case{"token", &Model::setToken},
           Case{"secret", &Model::setSigningSecret},
       }) {
    SCOPED_TRACE(c.field);
    open(kSaved);
    EXPECT_FALSE(model->webhookDirty());
    // A trailing space is a change: nothing is trimmed.
    c.set(*model, "wake ");
    EXPECT_TRUE(model->webhookDirty());
    EXPECT_TRUE(model->saveEnabled());
  }
}

TEST_F(WebhookSheetTest, instructionsKeptUnderTheOlderNameLoadAndSaveUnderTheNewOne) {
  open(R"({"agentObservationWebhook": {"handlingInstructions": "", "agentInstructions": "Be brief"}})");
  EXPECT_EQ(model->handling(), "Be brief");
  EXPECT_FALSE(model->webhookDirty());
  model->setToken("t0k");
  const JSONValue patch = JSONValue(model->savePatch());
  EXPECT_EQ(patch, parseJSON(R"({"agentObservationWebhook": {"url": "", "preset": "generic",
      "handlingInstructions": "Be brief", "openClawTarget": "agent", "openClawAgentId": "", "openClawChannel": "",
      "openClawTo": "", "bearerToken": "t0k"}})"));
}

TEST_F(WebhookSheetTest, aSaveSendsTheConnectionAsTypedAndEmptiesTheSecretsOnSuccess) {
  open(kSaved);
  model->setPreset("openclaw");
  model->setOpenClawTarget("wake");
  model->setAgentID("main");
  model->setPreset("hermes");  // the OpenClaw fields are hidden, still sent
  model->setSigningSecret("s3cret");
  model->setToken("tok");
  model->save();
  executor.advance(1ms);
  EXPECT_TRUE(model->saving());
  EXPECT_FALSE(model->saveEnabled());
  EXPECT_EQ(store.errorsCleared, 1);
  settle();
  ASSERT_EQ(store.patches.size(), 1u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"agentObservationWebhook": {
      "url": "https://hooks.example.com/in", "preset": "hermes", "handlingInstructions": "Summarise",
      "openClawTarget": "wake", "openClawAgentId": "main", "openClawChannel": "", "openClawTo": "",
      "bearerToken": "tok", "signingSecret": "s3cret"}})"));
  EXPECT_FALSE(model->hasTypedToken());
  EXPECT_FALSE(model->hasTypedSecret());
  EXPECT_FALSE(model->saving());
  EXPECT_TRUE(model->saved());
  // The store published what was saved: nothing differs, "已保存" shows.
  EXPECT_TRUE(model->savedShown());
  model->setHandling("Summarise briefly");
  EXPECT_FALSE(model->savedShown());
}

TEST_F(WebhookSheetTest, emptySecretFieldsKeepTheSavedSecrets) {
  open(kSaved);
  model->setWebhookURL("https://hooks.example.com/other");
  const JSONValue::Object& connection = *JSONValue(model->savePatch()).find("agentObservationWebhook")->object();
  EXPECT_EQ(connection.size(), 7u);
  EXPECT_FALSE(connection.contains("bearerToken"));
  EXPECT_FALSE(connection.contains("signingSecret"));
}

TEST_F(WebhookSheetTest, aRefusedSaveKeepsEverythingTypedForARetry) {
  open(kSaved);
  model->setPreset("openclaw");
  model->setOpenClawTarget("wake");
  model->setWebhookURL("https://gw.example.com/hooks/agent");
  model->setToken("tok");
  store.refuse = "invalid_webhook_connection";
  model->save();
  settle();
  EXPECT_TRUE(model->hasTypedToken());
  EXPECT_EQ(model->webhookURL(), "https://gw.example.com/hooks/agent");
  EXPECT_FALSE(model->saved());
  EXPECT_FALSE(model->saving());
  EXPECT_TRUE(model->saveEnabled());
}

TEST_F(WebhookSheetTest, anUnfinishedSaveMustBeResumedFirst) {
  open(R"({"agentObservationWebhook": {"configurationPending": true}})");
  model->setToken("tok");
  EXPECT_TRUE(model->webhookDirty());
  EXPECT_FALSE(model->saveEnabled());
  store.commandDelays["integrations.webhook.resume"] = 100ms;
  model->resume();
  executor.advance(1ms);
  EXPECT_TRUE(model->saving());
  model->resume();
  settle();
  EXPECT_EQ(store.callNames(), (std::vector<std::string>{"integrations.webhook.resume"}));
  EXPECT_FALSE(model->saving());
}

TEST_F(WebhookSheetTest, deletionSendsOnlyTheEmptySecretAndEndsTheQuestionEvenOnFailure) {
  open(kSaved);
  model->requestDelete("signingSecret");
  ASSERT_EQ(model->deleteCredential(), std::optional<std::string>("signingSecret"));
  model->cancelDelete();
  EXPECT_FALSE(model->deleteCredential());
  settle();
  EXPECT_TRUE(store.patches.empty());

  model->setToken("typed");
  store.refuse = "webhook_busy";
  model->requestDelete("bearerToken");
  model->confirmDelete();
  EXPECT_FALSE(model->deleteCredential());
  executor.advance(1ms);
  EXPECT_TRUE(model->saving());
  settle();
  ASSERT_EQ(store.patches.size(), 1u);
  EXPECT_EQ(JSONValue(store.patches[0]), parseJSON(R"({"agentObservationWebhook": {"bearerToken": ""}})"));
  EXPECT_FALSE(model->saving());
  EXPECT_FALSE(model->deleteCredential());
  EXPECT_TRUE(model->hasTypedToken());
  EXPECT_EQ(store.errorsCleared, 0);
}

TEST_F(WebhookSheetTest, oneOperationAtATime) {
  open(kSaved);
  store.patchDelay = 200ms;
  model->setToken("tok");
  model->save();
  executor.advance(1ms);
  model->save();
  model->resume();
  model->requestDelete("bearerToken");
  model->confirmDelete();
  settle();
  EXPECT_EQ(store.patches.size(), 1u);
  EXPECT_TRUE(store.callNames().empty());
  EXPECT_FALSE(model->saving());
}

TEST_F(WebhookSheetTest, loadingAgainTakesTheSavedFieldsAndLeavesTheSecrets) {
  open(kSaved);
  model->setToken("tok");
  model->setWebhookURL("typed");
  model->load();
  EXPECT_EQ(model->webhookURL(), "https://hooks.example.com/in");
  EXPECT_TRUE(model->hasTypedToken());
}

}  // namespace
}  // namespace kw
