// The routes sheet's rows, memory clearing and the organizing interval
// against the real store, bound to the fake backend over loopback, in
// virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/NativeMemorySettingsModel.h"
#include "app/settings/NativeModelRouteEditorModel.h"
#include "app/settings/NativeOrganizingIntervalMenu.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

class SettingsSectionsOnTheStore : public StoreTest {
 protected:
  std::vector<fake::FakeRequest> posted(const std::string& route) const {
    std::vector<fake::FakeRequest> found;
    for (auto& request : backend.requests()) {
      if (request.route == route && request.method == "POST") found.push_back(request);
    }
    return found;
  }
};

TEST_F(SettingsSectionsOnTheStore, ARouteSaveSendsOneUpdateWithTheMergedTaskAndReloadsTheDraft) {
  auto store = makeStore();
  connect(*store);
  // The configuration is known once the store has read it.
  run(store->patchSettings(parseJSON(R"({"modelRouting": {}})").dictionary(), std::nullopt));
  ASSERT_EQ(*store->error(), std::nullopt);
  ASSERT_TRUE(store->settings->flag("modelConfigurationEditable", false));
  backend.clearRequests();

  NativeModelRouteEditorModel row(*store, executor, "sessionSummary");
  row.setExpanded(true);
  ASSERT_TRUE(row.enabled()) << "the fake routes every task";
  row.setModel("  qwen2.5:14b ");
  ASSERT_TRUE(row.dirty());
  run(row.save());

  EXPECT_EQ(*store->error(), std::nullopt);
  const auto updates = posted("v1/model/configuration");
  ASSERT_EQ(updates.size(), 1u);
  const JSONValue body = parseJSON(updates[0].body);
  const JSONValue* routing = body.find("modelRouting");
  ASSERT_TRUE(routing != nullptr);
  EXPECT_EQ(*routing->find("sessionSummary"), parseJSON(R"({"enabled": true, "provider": "ollama",
      "model": "qwen2.5:14b", "baseURL": "http://127.0.0.1:11434"})"));
  EXPECT_EQ(routing->find("chat")->text("model", ""), "llama3.1") << "another task changed";
  EXPECT_EQ(*body.find("selectSource"), JSONValue(false));
  // The draft is what the store published.
  EXPECT_TRUE(row.saved());
  EXPECT_FALSE(row.dirty());
  EXPECT_EQ(row.model(), "qwen2.5:14b");
  EXPECT_EQ(row.summary(), "ollama / qwen2.5:14b · " + L("单独设置"));
}

TEST_F(SettingsSectionsOnTheStore, AConnectionChangeDuringAClearEndsInTheFailureWithTheSameOperation) {
  auto store = makeStore();
  connect(*store, {"memory.v2"});
  NativeMemorySettingsModel section(*store, executor);
  const std::string operation = section.operationID();
  fake::FakeAnswer held = fake::FakeAnswer::withJSON(parseJSON(R"({"clearedAt": 1, "sessionId": "chat_9"})"));
  held.held = true;
  backend.script("v1/memory/clear", held);

  auto clearing = spawn(executor, section.clear());
  ASSERT_TRUE(awaitRequests(1));
  // The connection goes while the backend works.
  store->isConnected.set(false);
  backend.release();
  ASSERT_TRUE(executor.runUntil([&] { return clearing.isDone(); }));

  EXPECT_EQ(section.failure(), L("操作未完成，请重试。"));
  EXPECT_EQ(section.operationID(), operation);
  EXPECT_FALSE(section.busy());
  EXPECT_EQ(store->memorySessionID.get(), std::nullopt);
  // One line in the runtime log, under the section's own event.
  const auto recorded = failures("memory.action_failed");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].substr(recorded[0].rfind('/')), "/memory.clear") << recorded[0];
  const auto sentBody = parseJSON(posted("v1/memory/clear").at(0).body);
  EXPECT_EQ(sentBody.text("operationId", ""), operation);
}

TEST_F(SettingsSectionsOnTheStore, OnlyTheTwoIntervalsAreKept) {
  auto store = makeStore();
  run(store->patchSettings(NativeOrganizingIntervalMenu::patch(30), std::nullopt));
  EXPECT_EQ(*store->error(), std::nullopt);
  EXPECT_EQ(NativeOrganizingIntervalMenu::selectedOption(*store->settings), 30);
  EXPECT_EQ(parseJSON(readFile(preferencesFile())),
            parseJSON(R"({"debug": {"activityAutoOrganizeIntervalMinutes": 30}})"));

  run(store->patchSettings(NativeOrganizingIntervalMenu::patch(45), std::nullopt));
  EXPECT_EQ(*store->error(), "invalid_local_preferences");
  EXPECT_EQ(NativeOrganizingIntervalMenu::selection(*store->settings), 30);
  EXPECT_EQ(parseJSON(readFile(preferencesFile())),
            parseJSON(R"({"debug": {"activityAutoOrganizeIntervalMinutes": 30}})"));
}

}  // namespace
}  // namespace kw::testing
