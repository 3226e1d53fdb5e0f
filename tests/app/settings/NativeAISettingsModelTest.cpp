#include "app/settings/NativeAISettingsModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/settings/NativeSettingsViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {
namespace {

using testing::FakeSettingsStore;
using Below = NativeAISettingsModel::Below;

class AISettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<NativeSettingsViewModel>(store, executor, NativeSettingsViewModel::Options{});
    ai = std::make_unique<NativeAISettingsModel>(*window);
    executor.runUntilIdle();
  }
  void TearDown() override {
    ai.reset();
    executor.runUntilIdle();
  }
  void read(const char* settings, bool official = false, std::string endpoint = "") {
    store.change([&](NativeSettingsReading& r) {
      r.settings = parseJSON(settings);
      r.hasOfficial = official;
      r.backendEndpoint = endpoint;
    });
    executor.runUntilIdle();
  }
  void unlock() {
    for (int i = 0; i < 5; ++i) window->developerTap();
  }
  std::optional<std::string> draftSource() const {
    if (!window->connectionDraft()) return "<no draft>";
    const JSONValue* source = window->connectionDraft()->find("source");
    return source && source->isString() ? std::optional<std::string>(source->text()) : std::nullopt;
  }

  ManualExecutor executor;
  FakeSettingsStore store;
  std::unique_ptr<NativeSettingsViewModel> window;
  std::unique_ptr<NativeAISettingsModel> ai;
};

TEST_F(AISettingsTest, WhatShowsFollowsTheIntegrationTheUnlockTheSourceAndEditing) {
  struct Case {
    const char* name;
    bool official;
    bool unlocked;
    const char* settings;
    bool account, aiGroup, fixed, pickerEnabled;
    std::optional<std::string> selection;
    Below below;
    std::string address;
  };
  const char* endpoint = "https://self.example/api";
  const Case cases[] = {
      {"hosted, locked", true, false, R"({"modelConfigurationEditable": true, "modelConfigurationPending": true})",
       true, false, true, true, "byok", Below::nothing, ""},
      {"hosted, unlocked", true, true, R"({"modelConfigurationEditable": false})", true, true, true, false, "byok",
       Below::nothing, ""},
      {"kelwick-cloud", false, false, R"({"aiProvider": "kelwick-cloud", "modelConfigurationEditable": true})", false,
       true, false, true, std::nullopt, Below::nothing, endpoint},
      {"byok", false, false, R"({"aiProvider": "deepseek", "modelConfigurationEditable": true})", false, true, false,
       true, "byok", Below::connection, endpoint},
      {"local", false, true, R"({"aiProvider": "ollama", "modelConfigurationEditable": true})", false, true, false,
       true, "local", Below::connection, endpoint},
      {"not editable", false, false, R"({"aiProvider": "ollama", "modelConfigurationEditable": false})", false, true,
       false, false, "local", Below::administered, endpoint},
      {"nothing published yet", false, false, "{}", false, true, false, false, "byok", Below::administered, endpoint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->developerLock();
    if (c.unlocked) unlock();
    read(c.settings, c.official, endpoint);
    EXPECT_EQ(ai->showsAccount(), c.account);
    EXPECT_EQ(ai->showsAI(), c.aiGroup);
    EXPECT_EQ(ai->sourceFixed(), c.fixed);
    EXPECT_EQ(ai->pickerEnabled(), c.pickerEnabled);
    EXPECT_EQ(ai->pickerSelection(), c.selection);
    EXPECT_EQ(ai->below(), c.below);
    EXPECT_EQ(ai->serviceAddress(), c.address);
  }
  // The pending row shows wherever the AI group does, and only there.
  read(R"({"modelConfigurationPending": true})", true);
  EXPECT_FALSE(ai->showsPending());
  read(R"({"modelConfigurationPending": true})", false);
  EXPECT_TRUE(ai->showsPending());
  // No session: no address.
  read("{}", false, "");
  EXPECT_EQ(ai->serviceAddress(), "");
}

TEST_F(AISettingsTest, TheProviderRowNamesTheProviderAndTheSourceFollowsExactIds) {
  struct Case {
    const char* provider;
    std::string source, summary;
  };
  const Case cases[] = {
      {"lm-studio", "local", "LM Studio"},     {"ollama", "local", "Ollama"},   {"custom", "byok", "OpenAI compatible"},
      {"Ollama", "byok", "Ollama"},            {"acme-ai", "byok", "acme-ai"}, {nullptr, "byok", "未连接"},
      {"kelwick-cloud", "cloud", "Kelwick Cloud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider ? c.provider : "missing");
    JSONValue::Object settings{{"aiModel", JSONValue("m-1")}};
    if (c.provider) settings.emplace("aiProvider", JSONValue(c.provider));
    store.change([&](NativeSettingsReading& r) { r.settings = JSONValue(settings); });
    executor.runUntilIdle();
    EXPECT_EQ(ai->source(), c.source);
    EXPECT_EQ(ai->providerSummary(), c.summary) << "the model has its own row";
    EXPECT_EQ(ai->model(), "m-1");
  }
}

TEST_F(AISettingsTest, ChoosingASourceOpensTheSheetOnlyForTheOtherOneAndOnlyWithoutAnotherSheet) {
  read(R"({"aiProvider": "openai", "aiModel": "gpt", "modelConfigurationEditable": true})");
  ai->chooseSource("byok");
  EXPECT_EQ(window->sheet(), std::nullopt);
  ai->chooseSource("local");
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::credentials);
  EXPECT_EQ(draftSource(), "local");
  EXPECT_EQ(window->connectionDraft()->find("settings")->text("aiModel", ""), "gpt");
  EXPECT_EQ(ai->pickerSelection(), "byok") << "the selection follows the saved provider";
  window->sheetClosedItself();

  read(R"({"aiProvider": "lm-studio", "modelConfigurationEditable": true})");
  ai->chooseSource("byok");
  EXPECT_EQ(draftSource(), "byok");
  window->sheetClosedItself();

  // Another sheet is up: nothing at all.
  window->openSheet(NativeSettingsSheet::logs);
  ai->chooseSource("byok");
  ai->openConnection(std::nullopt);
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::logs);
  EXPECT_EQ(window->connectionDraft(), std::nullopt);
  // The routes sheet replaces whatever shows.
  ai->openRoutes();
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::routes);
}

TEST_F(AISettingsTest, APendingConfigurationOpensTheSheetEachTimeThePaneComesOnScreen) {
  read(R"({"aiProvider": "openai", "modelConfigurationPending": true})");
  window->setShown(true);
  ai->setAppeared(true);
  EXPECT_EQ(window->sheet(), std::nullopt) << "the pane's task runs a turn later";
  executor.runUntilIdle();
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::credentials);
  EXPECT_EQ(draftSource(), std::nullopt);
  // While the pane stays, it does not come back.
  window->sheetClosedItself();
  read(R"({"aiProvider": "openai", "modelConfigurationPending": true, "aiModel": "x"})");
  EXPECT_EQ(window->sheet(), std::nullopt);
  // Another pane and back, or the window closed and opened again.
  ai->setAppeared(false);
  ai->setAppeared(true);
  executor.runUntilIdle();
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::credentials);
  window->sheetClosedItself();
  window->setShown(false);
  window->setShown(true);
  executor.runUntilIdle();
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::credentials);
  window->sheetClosedItself();
  // Leaving before the turn: nothing opens.
  ai->setAppeared(false);
  ai->setAppeared(true);
  ai->setAppeared(false);
  executor.runUntilIdle();
  EXPECT_EQ(window->sheet(), std::nullopt);
  // The hosted build with the tools locked never opens it.
  read(R"({"modelConfigurationPending": true})", true);
  ai->setAppeared(true);
  executor.runUntilIdle();
  EXPECT_EQ(window->sheet(), std::nullopt);
}

}  // namespace
}  // namespace kw
