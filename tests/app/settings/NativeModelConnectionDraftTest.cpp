#include "app/settings/NativeModelConnectionDraft.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/NativeSettingsViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeSettingsStore;

struct Sent {
  std::string command;
  JSONValue params;
};

// A command runner that records what it is given and, after a wait,
// answers with an object or (with `fails`) nothing.
struct Runner {
  std::vector<Sent> sent;
  bool fails = false;
  NativeModelConnectionDraft::Invoke invoke() {
    return [this](std::string command, JSONValue::Object params) -> Task<std::optional<JSONValue>> {
      sent.push_back({command, JSONValue(std::move(params))});
      co_await sleep(10ms);
      if (fails) co_return std::nullopt;
      co_return JSONValue(JSONValue::Object{});
    };
  }
};

TEST(ModelConnectionDraft, OpeningTakesTheSavedFieldsOrMovesToTheRequestedSource) {
  struct Case {
    const char* name;
    const char* settings;
    std::optional<std::string> source;
    std::string provider, model, baseURL;
    bool dirty;
  };
  const Case cases[] = {
      {"nothing saved", "{}", std::nullopt, "openai", "", "", false},
      {"no source", R"({"aiProvider": "deepseek", "aiModel": "m", "aiBaseURL": "https://x/v1"})", std::nullopt,
       "deepseek", "m", "https://x/v1", false},
      {"local over a local server", R"({"aiProvider": "lm-studio", "aiModel": "m", "aiBaseURL": "u"})", "local",
       "lm-studio", "m", "u", false},
      {"local over a key", R"({"aiProvider": "openai", "aiModel": "gpt", "aiBaseURL": ""})", "local", "ollama",
       "qwen3.5", "http://localhost:11434/v1", true},
      {"byok over a local server", R"({"aiProvider": "ollama", "aiModel": "q", "aiBaseURL": "u"})", "byok", "openai",
       "gpt-5.4-mini", "", true},
      {"an unknown provider is byok", R"({"aiProvider": "acme", "aiModel": "a"})", "byok", "acme", "a", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeModelConnectionDraft draft(parseJSON(c.settings), c.source);
    EXPECT_EQ(draft.provider(), c.provider);
    EXPECT_EQ(draft.model(), c.model);
    EXPECT_EQ(draft.baseURL(), c.baseURL);
    EXPECT_FALSE(draft.hasKey());
    EXPECT_EQ(draft.dirty(), c.dirty);
  }
  // A provider outside the presets offers the byok list, none of which it is.
  NativeModelConnectionDraft unknown(parseJSON(R"({"aiProvider": "acme"})"), std::nullopt);
  EXPECT_EQ(unknown.source(), "byok");
  std::vector<std::string> ids;
  for (const auto& option : nativeModelProviderOptions(unknown.source())) ids.emplace_back(option.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"openai", "deepseek", "litellm", "openrouter", "custom"}));
}

TEST(ModelConnectionDraft, BackToTheSavedProviderKeepsWhatTheOtherPresetFilledIn) {
  NativeModelConnectionDraft draft(parseJSON(R"({"aiProvider": "deepseek", "aiModel": "deepseek-flash",
      "aiBaseURL": "https://api.deepseek.com/v1"})"),
                                   std::nullopt);
  draft.setAPIKey("sk-typed");
  draft.chooseProvider("openrouter");
  EXPECT_EQ(draft.model(), "deepseek/deepseek-v4-flash");
  EXPECT_EQ(draft.baseURL(), "https://openrouter.ai/api/v1");
  EXPECT_FALSE(draft.hasKey());
  draft.setAPIKey("sk-second");
  draft.chooseProvider("deepseek");
  EXPECT_EQ(draft.provider(), "deepseek");
  EXPECT_EQ(draft.model(), "deepseek/deepseek-v4-flash");
  EXPECT_EQ(draft.baseURL(), "https://openrouter.ai/api/v1");
  EXPECT_TRUE(draft.hasKey()) << "the saved provider restores nothing and clears nothing";
  EXPECT_TRUE(draft.dirty());
  // An id outside the presets changes the provider alone.
  draft.chooseProvider("acme");
  EXPECT_EQ(draft.model(), "deepseek/deepseek-v4-flash");
}

TEST(ModelConnectionDraft, DirtyTrimsTheFieldsButNotTheKey) {
  const JSONValue saved = parseJSON(R"({"aiProvider": "custom", "aiModel": "m", "aiBaseURL": "https://h/v1"})");
  struct Case {
    const char* name;
    std::string model, baseURL, key;
    bool dirty;
  };
  const Case cases[] = {
      {"unchanged", "m", "https://h/v1", "", false},
      {"trailing blank on the model", "m ", "https://h/v1", "", false},
      {"new line around the address", "m", "\nhttps://h/v1\t", "", false},
      {"another model", "n", "https://h/v1", "", true},
      {"a key of blanks", "m", "https://h/v1", "   ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeModelConnectionDraft draft(saved, std::nullopt);
    draft.setModel(c.model);
    draft.setBaseURL(c.baseURL);
    draft.setAPIKey(c.key);
    EXPECT_EQ(draft.dirty(), c.dirty);
  }
}

TEST(ModelConnectionDraft, KeyPromptAndDestination) {
  struct Prompt {
    const char* name;
    const char* settings;
    const char* provider;
    std::optional<std::string> prompt;
  };
  const Prompt prompts[] = {
      {"the provider's own entry", R"({"hasAiProviderKeys": {"deepseek": true}})", "deepseek",
       "已保存；留空保留当前密钥"},
      {"its entry false wins over the saved flag",
       R"({"aiProvider": "openai", "hasAiApiKey": true, "hasAiProviderKeys": {"openai": false}})", "openai",
       std::nullopt},
      {"a local provider without a key", R"({"hasAiProviderKeys": {"ollama": false}})", "ollama", "本地服务可以留空"},
      {"no entry: the saved provider's flag", R"({"aiProvider": "openai", "hasAiApiKey": true})", "openai",
       "已保存；留空保留当前密钥"},
      {"no entry: another provider", R"({"aiProvider": "openai", "hasAiApiKey": true})", "deepseek", std::nullopt},
  };
  for (const Prompt& c : prompts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nativeModelKeyPrompt(parseJSON(c.settings), c.provider), c.prompt);
  }
  EXPECT_EQ(nativeModelKeyDestination(true, "https://self.example/v1"), "Kelwick 服务");
  EXPECT_EQ(nativeModelKeyDestination(false, "https://self.example:8443/api"), "self.example");
  EXPECT_EQ(nativeModelKeyDestination(false, "http://127.0.0.1:9000"), "127.0.0.1");
  EXPECT_EQ(nativeModelKeyDestination(false, "not a url"), "not a url");
  EXPECT_EQ(nativeModelKeyDestination(false, ""), "");
}

class ModelConnectionSave : public ::testing::Test {
 protected:
  void TearDown() override { executor.runUntilIdle(); }
  bool run(NativeModelConnectionDraft& draft, bool recovering) {
    auto saving = spawn(executor, draft.save(recovering, runner.invoke()));
    executor.advance(50ms);
    EXPECT_TRUE(saving.isDone());
    return saving.get();
  }

  ManualExecutor executor;
  Runner runner;
};

TEST_F(ModelConnectionSave, ConfigureSendsTheFieldsAsTypedAndTheKeyOnlyWhenTyped) {
  NativeModelConnectionDraft draft(parseJSON(R"({"aiProvider": "openai", "aiModel": "gpt"})"), std::nullopt);
  draft.chooseProvider("custom");
  draft.setModel("local-model ");
  draft.setBaseURL("http://h:1/v1");
  ASSERT_TRUE(run(draft, false));
  draft.setAPIKey("sk-123");
  ASSERT_TRUE(run(draft, false));
  EXPECT_FALSE(draft.hasKey()) << "a save that went through forgets the key";
  ASSERT_EQ(runner.sent.size(), 2u);
  EXPECT_EQ(runner.sent[0].command, "provider.configure");
  EXPECT_EQ(runner.sent[0].params, parseJSON(R"({"credentialDestinationConfirmed": true, "provider": "custom",
      "model": "local-model ", "baseURL": "http://h:1/v1", "selectSource": true})"));
  EXPECT_EQ(runner.sent[1].params.text("apiKey", "<none>"), "sk-123");
}

TEST_F(ModelConnectionSave, ResumeSendsOnlyTheConfirmationAndTheKeyAndAFailureKeepsTheKey) {
  NativeModelConnectionDraft draft(parseJSON(R"({"aiProvider": "openai"})"), std::nullopt);
  draft.setModel("edited");
  runner.fails = true;
  EXPECT_FALSE(run(draft, true));
  draft.setAPIKey("sk-again");
  EXPECT_FALSE(run(draft, true));
  EXPECT_TRUE(draft.hasKey());
  EXPECT_EQ(draft.model(), "edited");
  EXPECT_FALSE(draft.saving());
  ASSERT_EQ(runner.sent.size(), 2u);
  EXPECT_EQ(runner.sent[0].command, "provider.resume");
  EXPECT_EQ(runner.sent[0].params, parseJSON(R"({"credentialDestinationConfirmed": true, "apiKey": ""})"));
  EXPECT_EQ(runner.sent[1].params, parseJSON(R"({"credentialDestinationConfirmed": true, "apiKey": "sk-again"})"));
}

TEST_F(ModelConnectionSave, ASecondSaveWhileSavingSendsNothingAndEditsWait) {
  NativeModelConnectionDraft draft(parseJSON(R"({"aiProvider": "openai"})"), std::nullopt);
  draft.setAPIKey("sk-1");
  auto first = spawn(executor, draft.save(false, runner.invoke()));
  executor.runUntilIdle();
  ASSERT_TRUE(draft.saving());
  auto second = spawn(executor, draft.save(false, runner.invoke()));
  draft.chooseProvider("deepseek");
  draft.setModel("other");
  executor.advance(50ms);
  ASSERT_TRUE(second.isDone());
  EXPECT_FALSE(second.get());
  EXPECT_TRUE(first.get());
  EXPECT_EQ(runner.sent.size(), 1u);
  EXPECT_EQ(draft.provider(), "openai");
  EXPECT_EQ(draft.model(), "");
}

// The sheet over the window's model and the fake store.
class ModelConnectionSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    store.reading.settings = parseJSON(R"({"aiProvider": "openai", "aiModel": "gpt", "modelConfigurationEditable": true})");
    store.reading.backendEndpoint = "http://127.0.0.1:4010";
    window = std::make_unique<NativeSettingsViewModel>(store, executor, NativeSettingsViewModel::Options{});
    executor.runUntilIdle();
    window->openCredentials(JSONValue::object({{"settings", store.reading.settings}, {"source", JSONValue()}}));
    sheet = std::make_unique<NativeModelConnectionSheetModel>(*window, store.reading.settings, std::nullopt);
  }
  void TearDown() override {
    sheet.reset();
    executor.runUntilIdle();
  }
  void confirmAndWait() {
    sheet->requestSave();
    ASSERT_TRUE(sheet->confirming());
    sheet->confirm();
    executor.advance(100ms);
  }

  ManualExecutor executor;
  FakeSettingsStore store;
  std::unique_ptr<NativeSettingsViewModel> window;
  std::unique_ptr<NativeModelConnectionSheetModel> sheet;
};

TEST_F(ModelConnectionSheet, ContinueClearsTheOldMessageSavesAndCloses) {
  EXPECT_EQ(sheet->destination(), "127.0.0.1");
  sheet->requestSave();
  EXPECT_FALSE(sheet->confirming()) << "nothing to save";
  sheet->draft().setModel("gpt-2");
  store.change([](NativeSettingsReading& r) { r.error = "an older failure"; });
  confirmAndWait();
  EXPECT_EQ(store.errorsCleared, 1);
  ASSERT_EQ(store.callNames(), std::vector<std::string>{"provider.configure"});
  EXPECT_EQ(window->sheet(), std::nullopt);
}

TEST_F(ModelConnectionSheet, AFailedSaveStaysOpenWithTheStoresMessageAndAPendingOneResumes) {
  store.failing["provider.configure"] = "invalid_model_configuration";
  sheet->draft().setAPIKey("sk-kept");
  confirmAndWait();
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::credentials);
  EXPECT_EQ(sheet->error(), "invalid_model_configuration");
  EXPECT_TRUE(sheet->draft().hasKey());
  EXPECT_TRUE(sheet->saveEnabled());
  EXPECT_EQ(store.errorStages, std::vector<std::string>{"perform.provider.configure"});

  // The flag is read when "继续" is pressed, from the live settings.
  store.change([](NativeSettingsReading& r) { r.settings = parseJSON(R"({"modelConfigurationPending": true})"); });
  sheet->requestResume();
  sheet->confirm();
  executor.advance(100ms);
  ASSERT_EQ(store.calls.size(), 2u);
  EXPECT_EQ(store.calls[1].name, "provider.resume");
  EXPECT_EQ(store.calls[1].params, parseJSON(R"({"credentialDestinationConfirmed": true, "apiKey": "sk-kept"})"));
  EXPECT_EQ(window->sheet(), std::nullopt);
}

TEST_F(ModelConnectionSheet, WhileSavingTheSheetCannotBeClosed) {
  store.commandDelay = 1s;
  sheet->draft().setModel("gpt-2");
  sheet->requestSave();
  sheet->confirm();
  executor.advance(10ms);
  ASSERT_TRUE(sheet->draft().saving());
  EXPECT_TRUE(window->sheetBusy());
  sheet->cancel();
  window->escapeSheet();
  EXPECT_EQ(window->sheet(), NativeSettingsSheet::credentials);
  executor.advance(2s);
  EXPECT_EQ(window->sheet(), std::nullopt);
  // Escape closes an edited sheet that is not saving, without asking.
  window->openCredentials(JSONValue::object({}));
  NativeModelConnectionSheetModel next(*window, store.reading.settings, std::nullopt);
  next.draft().setModel("edited");
  window->escapeSheet();
  EXPECT_EQ(window->sheet(), std::nullopt);
}

}  // namespace
}  // namespace kw
