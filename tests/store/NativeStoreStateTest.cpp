#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/profile/NativeFirstRunState.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

using StoreState = StoreTest;
using StoreStateDeathTest = StoreTest;

#if KW_SEQUENCE_CHECKS
// The store keeps its state without locks: a call from another thread than
// the one it runs on stops the program where it happens, and so does a
// call into the workbench navigation it holds.
TEST_F(StoreStateDeathTest, ACallFromAnotherThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto store = makeStore();
  store->setChatSurface("pet", true);
  store->navigation.showBrannock();
  EXPECT_DEATH(std::thread([&] { store->setChatSurface("pet", false); }).join(), "called off the sequence");
  EXPECT_DEATH(std::thread([&] { store->navigation.showBrannock(); }).join(), "called off the sequence");
}
#endif

TEST_F(StoreState, ANewStoreWithoutSessionShowsTheLocalPreferencesAndLogsItsStart) {
  writePreferences(R"({"scale":0.75,"analyticsInstallId":"6F9619FF-8B86-4D11-B42D-00C04FC964FF"})");
  auto store = makeStore();
  EXPECT_FALSE(*store->isConnected);
  EXPECT_EQ(*store->status, "还没有连接");
  EXPECT_EQ(*store->snapshot, JSONValue(JSONValue::Object{}));
  EXPECT_EQ(*store->settings, parseJSON(R"({"scale":0.75})"));
  EXPECT_EQ(JSONValue(store->localPreferences), parseJSON(R"({"scale":0.75})"));
  EXPECT_EQ(records("client.started").size(), 1u);
  EXPECT_TRUE(store->officialSubscriptions.empty());
  EXPECT_FALSE(store->directoryAccess.activated());
}

TEST_F(StoreState, LocalPreferencesThatCannotBeUsedLeaveThemEmptyWithOneWarning) {
  const std::string small = R"({"scale":1})";
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool loaded;
    bool warned;
  } cases[] = {
      {"no file", std::nullopt, false, false},
      {"exactly 65,536 bytes", small + std::string(65536 - small.size(), ' '), true, false},
      {"65,537 bytes", small + std::string(65537 - small.size(), ' '), false, true},
      {"an array", "[1]", false, true},
      {"not JSON", "{", false, true},
      {"a value the rules refuse", R"({"scale":"big"})", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeRuntimeLog::flush();  // the last store's records are on their way
    std::filesystem::remove_all(profile.path() / "native-client");
    std::filesystem::remove_all(profile.path() / "logs");
    if (c.file) writePreferences(*c.file);
    auto store = makeStore();
    EXPECT_EQ(store->localPreferences.empty(), !c.loaded);
    EXPECT_EQ(*store->settings, JSONValue(store->localPreferences));
    const auto warnings = records("preferences.load_failed");
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(warnings[0].text("levelLabel", ""), "warn");
      EXPECT_EQ(failures("preferences.load_failed"), (std::vector<std::string>{"invalid_local_preferences/startup"}));
    }
  }
}

TEST_F(StoreState, TheFirstRunStateIsReadWhenTheStoreIsMade) {
  NativeFirstRunState state;
  state.languageBeforeAccount = "ja-JP";
  state.write(profile.path() / "native-client");
  auto store = makeStore();
  EXPECT_EQ(store->firstRunState->languageBeforeAccount, "ja-JP");
  EXPECT_EQ(store->interfaceLanguage(), "ja-JP");
}

TEST_F(StoreState, PublishedFieldsNotifyOnlyOnChangeAndAfterTheWillChangeSignal) {
  auto store = makeStore();
  std::vector<std::string> seen;
  auto whole = store->onWillChange([&] { seen.push_back("will:" + *store->chatDraft); });
  auto field = store->chatDraft.subscribe([&](const std::string& draft) { seen.push_back("draft:" + draft); });
  store->chatDraft.set("hi");
  store->chatDraft.set("hi");
  store->snapshot.set(JSONValue(JSONValue::Object{}));  // equal as JSON: nothing
  EXPECT_EQ(seen, (std::vector<std::string>{"will:", "draft:hi"}));
}

TEST_F(StoreState, TheWorkbenchTabIsDroppedWhileADetailPageIsBusy) {
  auto store = makeStore();
  int changes = 0;
  auto tabs = store->navigation.tab().subscribe([&](NativeWorkbenchTab) { ++changes; });
  store->setWorkbenchTab(NativeWorkbenchTab::todo);  // the current tab: nothing
  EXPECT_EQ(changes, 0);
  store->navigation.setDetailBusy(true);
  store->setWorkbenchTab(NativeWorkbenchTab::brannock);
  EXPECT_EQ(store->workbenchTab(), NativeWorkbenchTab::todo);
  store->navigation.setDetailBusy(false);
  store->setWorkbenchTab(NativeWorkbenchTab::brannock);
  EXPECT_EQ(store->workbenchTab(), NativeWorkbenchTab::brannock);
  EXPECT_EQ(changes, 1);
}

TEST_F(StoreState, EveryAssignmentOfTheDataGenerationClearsTheChatStateOfTheOldSource) {
  auto store = makeStore();
  int generations = 0;
  auto counted = store->dataGeneration().subscribe([&](std::int64_t) { ++generations; });
  int resets = 0;
  auto paths = store->navigation.detailPath().subscribe([&](const auto&) { ++resets; });
  store->chatDraft.set("draft");
  store->chatFailureCode.set("chat_failed");
  store->composerSendFrame = NativeComposerFrame{1, 2, 3, 4};

  store->setDataGeneration(*store->dataGeneration());  // the same value
  EXPECT_EQ(*store->chatDraft, "");
  EXPECT_EQ(*store->chatFailureCode, std::nullopt);
  EXPECT_FALSE(store->composerSendFrame);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(generations, 0);

  store->setDataGeneration(*store->dataGeneration() + 1);
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(generations, 1);
}

TEST_F(StoreState, DerivedValues) {
  auto store = makeStore();
  EXPECT_FALSE(store->conversing());
  store->speechText.set("hello");
  EXPECT_TRUE(store->conversing());

  auto bound = connect(*store, {"memory.v2"});
  EXPECT_TRUE(store->canManageMemory());
  store->isConnected.set(false);
  EXPECT_FALSE(store->canManageMemory());  // the last session had it; disconnected now
}

TEST_F(StoreState, TheHostedAccountIsForwardedWhileTheStoreLives) {
  auto official = std::make_shared<FakeOfficial>();
  auto store = makeStore(official);
  EXPECT_EQ(store->officialSubscriptions.size(), 3u);
  EXPECT_EQ(*store->snapshot->find("cloud"), official->account);

  int willChange = 0;
  auto counted = store->onWillChange([&] { ++willChange; });
  official->publish(JSONValue::object({{"session", "signedIn"}}));
  EXPECT_EQ(store->snapshot->find("cloud")->text("session", ""), "signedIn");
  EXPECT_GE(willChange, 2);  // the account's own signal, and the snapshot's

  store.reset();
  official->publish(JSONValue::object({{"session", "signedOut"}}));  // reaches no store
}

}  // namespace
}  // namespace kw::testing
