#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/NativeModelRouteEditorModel.h"
#include "app/settings/NativeModelRoutingModel.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "services/NativeUserDefaults.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "tests/app/settings/FakeSettingsStore.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Editor = NativeModelRouteEditorModel;
using testing::FakeSettingsStore;

// The default connection and two stored routes: chat routed on, the
// session summary routed off with its values kept.
constexpr const char* kSettings = R"({
  "aiProvider": "openai", "aiModel": "gpt-4o", "aiBaseURL": "https://api.openai.com/v1",
  "modelConfigurationEditable": true, "modelConfigurationPending": false,
  "modelRouting": {
    "chat": {"enabled": true, "provider": "deepseek", "model": "deepseek-chat", "baseURL": ""},
    "sessionSummary": {"enabled": false, "provider": "ollama", "model": "llama3.1", "baseURL": "http://127.0.0.1:11434"}
  }})";

class ModelRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override { NativeLocalization::setLanguage("en-US"); }
  void TearDown() override {
    executor.runUntilIdle();
    NativeLocalization::setLanguage("zh-CN");
  }

  void settings(const std::string& json, const std::string& snapshot = "{}") {
    store.change([&](NativeSettingsReading& r) {
      r.settings = parseJSON(json);
      r.snapshot = parseJSON(snapshot);
    });
    executor.runUntilIdle();
  }
  // Presses Save and lets the store answer.
  void save(Editor& editor) {
    editor.startSave();
    executor.advance(50ms);
  }

  ManualExecutor executor;
  FakeSettingsStore store;
};

// One row through loading, editing and saving, for each way the stored
// route and the draft can meet.
TEST_F(ModelRoutingTest, DraftsCompareWithThePublishedRouteAndSaveOnlyWhatTheyHold) {
  struct Case {
    const char* name;
    const char* task;
    std::function<void(Editor&)> edit;
    bool dirty;
    bool saveEnabled;
    // The patch Save sends; none: Save sends nothing.
    const char* patch = nullptr;
    const char* settings = kSettings;
    const char* snapshot = "{}";
    std::function<void(const Editor&)> check = {};
  };
  const Case cases[] = {
      {"an empty stored address beside a default one is a value", "chat", [](Editor&) {}, false, false, nullptr,
       kSettings, "{}",
       [](const Editor& e) {
         EXPECT_EQ(e.baseURL(), "");
         EXPECT_EQ(e.provider(), "deepseek");
         EXPECT_EQ(e.summary(), "deepseek / deepseek-chat · Override");
       }},
      {"a model equal once trimmed is not a change", "chat", [](Editor& e) { e.setModel("  deepseek-chat\n"); },
       false, false},
      {"a real change sends the model and address trimmed", "chat",
       [](Editor& e) {
         e.setModel(" deepseek-reasoner ");
         e.setBaseURL("\thttps://api.deepseek.com \n");
       },
       true, true,
       R"({"modelRouting": {"chat": {"enabled": true, "provider": "deepseek", "model": "deepseek-reasoner",
           "baseURL": "https://api.deepseek.com"}}})"},
      {"a task never routed starts from the default connection", "eventReaction", [](Editor&) {}, false, false,
       nullptr, kSettings, "{}",
       [](const Editor& e) {
         EXPECT_FALSE(e.enabled());
         EXPECT_EQ(e.provider(), "openai");
         EXPECT_EQ(e.model(), "gpt-4o");
         EXPECT_EQ(e.baseURL(), "https://api.openai.com/v1");
         EXPECT_EQ(e.summary(), "openai / gpt-4o · Uses default");
       }},
      {"edits of a route that follows the default do not count", "eventReaction",
       [](Editor& e) { e.setModel("other"); }, false, false},
      {"a blank model keeps Save off", "eventReaction",
       [](Editor& e) {
         e.setEnabled(true);
         e.setModel("  \n");
       },
       true, false},
      {"a disabled route loads its kept values and switching it on saves them", "sessionSummary",
       [](Editor& e) { e.setEnabled(true); }, true, true,
       R"({"modelRouting": {"sessionSummary": {"enabled": true, "provider": "ollama", "model": "llama3.1",
           "baseURL": "http://127.0.0.1:11434"}}})"},
      {"switching off saves even an empty model, with the draft's values", "chat",
       [](Editor& e) {
         e.setModel("");
         e.setEnabled(false);
       },
       true, true,
       R"({"modelRouting": {"chat": {"enabled": false, "provider": "deepseek", "model": "", "baseURL": ""}}})"},
      {"an enabled route without provider or model is dirty at once", "chat", [](Editor&) {}, true, true,
       R"({"modelRouting": {"chat": {"enabled": true, "provider": "openai", "model": "gpt-4o", "baseURL": "x"}}})",
       R"({"aiProvider": "openai", "aiModel": "gpt-4o", "modelConfigurationEditable": true,
           "modelRouting": {"chat": {"enabled": true, "baseURL": "x"}}})",
       "{}", [](const Editor& e) { EXPECT_EQ(e.summary(), " /  · Override"); }},
      {"members of the wrong type read as missing", "chat", [](Editor&) {}, false, false, nullptr,
       R"({"aiProvider": "openai", "aiModel": 4, "modelConfigurationEditable": "true",
           "modelRouting": {"chat": {"enabled": 1, "provider": "custom", "model": "m"}}})",
       "{}",
       [](const Editor& e) {
         EXPECT_FALSE(e.enabled());
         EXPECT_EQ(e.model(), "m");
         EXPECT_FALSE(e.contentEnabled());
       }},
      {"the Steam realm names the hosted service whatever the picker holds", "chat",
       [](Editor& e) {
         e.setProvider("openai");
         e.setModel("kc-large");
       },
       true, true,
       R"({"modelRouting": {"chat": {"enabled": true, "provider": "kelwick-cloud", "model": "kc-large",
           "baseURL": ""}}})",
       kSettings, R"({"cloud": {"realm": "steam"}})",
       [](const Editor& e) {
         EXPECT_EQ(e.summary(), "kelwick-cloud / deepseek-chat · Override");
         EXPECT_TRUE(e.providerOptions().empty()) << "the hosted service is not offered while editable";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings(c.settings, c.snapshot);
    store.patches.clear();
    Editor editor(store, executor, c.task);
    editor.setExpanded(true);
    if (c.check) c.check(editor);
    c.edit(editor);
    EXPECT_EQ(editor.dirty(), c.dirty);
    EXPECT_EQ(editor.saveEnabled(), c.saveEnabled);
    if (c.patch) {
      save(editor);
      ASSERT_EQ(store.patches.size(), 1u);
      EXPECT_EQ(JSONValue(store.patches.front()), parseJSON(c.patch));
    } else if (!c.dirty) {
      // Save does nothing for a clean draft, whatever calls it.
      save(editor);
      EXPECT_TRUE(store.patches.empty());
    }
  }
}

TEST_F(ModelRoutingTest, ARowNeverOpenedIsNeverDirtyAndAReopenedOneKeepsItsDraft) {
  settings(R"({"aiProvider": "openai", "aiModel": "gpt-4o", "modelConfigurationEditable": true,
               "modelRouting": {"chat": {"enabled": true}}})");
  Editor editor(store, executor, "chat");
  EXPECT_FALSE(editor.dirty()) << "the stored route alone would be dirty once loaded";
  save(editor);
  EXPECT_TRUE(store.patches.empty());

  editor.setExpanded(true);
  EXPECT_TRUE(editor.loadGate().loaded);
  editor.setModel("edited");
  editor.setExpanded(false);
  // A change made elsewhere reaches the header, not the loaded draft.
  settings(R"({"aiProvider": "openai", "aiModel": "gpt-4o", "modelConfigurationEditable": true,
               "modelRouting": {"chat": {"enabled": true, "provider": "custom", "model": "qwen"}}})");
  editor.setExpanded(true);
  EXPECT_EQ(editor.model(), "edited");
  EXPECT_EQ(editor.summary(), "custom / qwen · Override");
}

TEST_F(ModelRoutingTest, ATaskOutsideTheRoutingTasksIsShownButNeverSaved) {
  settings(kSettings);
  Editor editor(store, executor, "translation");
  editor.setExpanded(true);
  editor.setEnabled(true);
  editor.setModel("m");
  EXPECT_TRUE(editor.dirty());
  EXPECT_EQ(editor.title(), "translation");
  save(editor);
  EXPECT_TRUE(store.patches.empty());
  EXPECT_FALSE(editor.saving());
}

TEST_F(ModelRoutingTest, TheConfigurationDecidesWhatCanBeEditedAndWhichProvidersAreOffered) {
  struct Case {
    const char* settings;
    const char* snapshot;
    bool contentEnabled;
    std::vector<std::string> providers;
  };
  const std::vector<std::string> all = {"kelwick-cloud", "openai", "deepseek", "ollama",
                                        "lm-studio",     "openrouter", "litellm", "custom"};
  const std::vector<std::string> local(all.begin() + 1, all.end());
  const Case cases[] = {
      {R"({"modelConfigurationEditable": true})", "{}", true, local},
      {R"({"modelConfigurationEditable": true, "modelConfigurationPending": true})", "{}", false, local},
      // No configuration known yet: nothing can be edited, and the hosted
      // service is offered.
      {R"({"modelConfigurationPending": false})", "{}", false, all},
      {R"({"modelConfigurationEditable": false})", R"({"cloud": {"realm": "steam"}})", false, {"kelwick-cloud"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    settings(c.settings, c.snapshot);
    Editor editor(store, executor, "activityRecap");
    editor.setExpanded(true);
    EXPECT_EQ(editor.contentEnabled(), c.contentEnabled);
    std::vector<std::string> ids;
    for (const auto& [id, title] : editor.providerOptions()) ids.push_back(id);
    EXPECT_EQ(ids, c.providers);
  }
  Editor editor(store, executor, "chat");
  settings(R"({"modelConfigurationEditable": false})");
  editor.setExpanded(true);
  EXPECT_EQ(editor.providerOptions().front(), (std::pair<std::string, std::string>{"kelwick-cloud", "Kelwick Cloud"}));
  EXPECT_EQ(editor.title(), "Chat");
}

TEST_F(ModelRoutingTest, ASavedRowShowsSavedUntilTheNextEditAndAFailedSaveStaysDirty) {
  settings(kSettings);
  Editor editor(store, executor, "sessionSummary");
  editor.setExpanded(true);
  editor.setEnabled(true);
  editor.setModel(" llama3.2 ");

  // Refused: the draft stays, still dirty, and can be saved again.
  store.refuse = "invalid_model_configuration";
  editor.startSave();
  executor.runUntilIdle();
  EXPECT_TRUE(editor.saving());
  EXPECT_FALSE(editor.contentEnabled());
  EXPECT_FALSE(editor.saveEnabled());
  EXPECT_EQ(editor.saveLabel(), "Saving…");
  executor.advance(50ms);
  EXPECT_FALSE(editor.saving());
  EXPECT_FALSE(editor.saved());
  EXPECT_TRUE(editor.dirty());
  EXPECT_EQ(editor.model(), " llama3.2 ");

  // Taken: the draft is read again from what the store published.
  store.refuse.reset();
  save(editor);
  ASSERT_EQ(store.patches.size(), 2u);
  EXPECT_TRUE(editor.saved());
  EXPECT_FALSE(editor.dirty());
  EXPECT_EQ(editor.model(), "llama3.2");
  EXPECT_EQ(editor.summary(), "ollama / llama3.2 · Override");
  EXPECT_EQ(editor.saveLabel(), "Save");

  // Any edit ends "Saved", even one undone at once.
  editor.setEnabled(false);
  editor.setEnabled(true);
  EXPECT_FALSE(editor.saved());
  EXPECT_FALSE(editor.dirty());
}

TEST_F(ModelRoutingTest, ASecondSaveWhileOneRunsSendsNothing) {
  settings(kSettings);
  Editor editor(store, executor, "chat");
  editor.setExpanded(true);
  editor.setModel("deepseek-reasoner");
  editor.startSave();
  editor.startSave();
  auto direct = spawn(executor, editor.save());
  executor.advance(50ms);
  EXPECT_TRUE(direct.isDone());
  EXPECT_EQ(store.patches.size(), 1u);
  EXPECT_TRUE(editor.saved());
}

TEST_F(ModelRoutingTest, ThePaneFoldsEveryRowsStateIntoTheSheetsFlags) {
  settings(kSettings);
  std::vector<std::pair<bool, bool>> reports;
  NativeModelRoutingModel pane(store, executor, [&](bool unsaved, bool busy) { reports.emplace_back(unsaved, busy); });
  ASSERT_EQ(pane.editors().size(), 7u);
  EXPECT_EQ(pane.editors()[2]->id(), "sessionSummary");
  EXPECT_EQ(pane.editor("translation"), nullptr);
  pane.show();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(false, false));

  NativeModelRouteEditorModel& chat = *pane.editor("chat");
  NativeModelRouteEditorModel& recap = *pane.editor("activityRecap");
  chat.setExpanded(true);
  recap.setExpanded(true);
  chat.setModel("deepseek-reasoner");
  EXPECT_EQ(reports.back(), std::make_pair(true, false));
  recap.setEnabled(true);
  recap.setModel("qwen");
  chat.startSave();
  executor.runUntilIdle();
  EXPECT_EQ(reports.back(), std::make_pair(true, true)) << "the recap row is still unsaved";
  executor.advance(50ms);
  EXPECT_EQ(reports.back(), std::make_pair(true, false));
  recap.startSave();
  executor.advance(50ms);
  EXPECT_EQ(reports.back(), std::make_pair(false, false)) << "saved rows are clean again";

  // A change published elsewhere can make a loaded draft dirty.
  store.change([](NativeSettingsReading& r) {
    (*r.settings.mutableObject())["modelRouting"] =
        parseJSON(R"({"chat": {"enabled": false, "provider": "deepseek", "model": "deepseek-reasoner"}})");
  });
  executor.runUntilIdle();
  EXPECT_EQ(reports.back(), std::make_pair(true, false));
}

TEST_F(ModelRoutingTest, TheRoutesSheetTakesThePanesFlags) {
  settings(kSettings);
  NativeSettingsViewModel::Options options;
  options.developerDefaults = std::make_shared<MemoryUserDefaults>();
  NativeSettingsViewModel window(store, executor, std::move(options));
  window.openSheet(NativeSettingsSheet::routes);
  NativeModelRoutingModel pane(store, executor, [&](bool unsaved, bool busy) { window.setSheetDraftState(unsaved, busy); });
  pane.show();
  pane.editor("chat")->setExpanded(true);
  pane.editor("chat")->setModel("deepseek-reasoner");
  EXPECT_TRUE(window.sheetDirty());
  window.closeSheet();
  EXPECT_TRUE(window.discardSheetOpen());
  window.keepEditing();
  pane.editor("chat")->startSave();
  executor.runUntilIdle();
  EXPECT_TRUE(window.sheetBusy());
  EXPECT_FALSE(window.closeEnabled());
  executor.advance(50ms);
  EXPECT_FALSE(window.sheetDirty());
  window.closeSheet();
  EXPECT_FALSE(window.sheet().has_value());
}

}  // namespace
}  // namespace kw
