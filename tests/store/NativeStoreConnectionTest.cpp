#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "tests/store/ConnectionStoreFixture.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

using StoreConnection = ConnectionStoreTest;

// --- Saved binding ---

TEST_F(StoreConnection, AFreshProfileAsksNothingAndOpensTheFirstRunConnectStep) {
  auto store = makeStore();
  run(store->connectSavedBackend(true));
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_TRUE(connectionEvents(*store).empty());
  EXPECT_EQ(*store->status, "还没有连接");
  EXPECT_TRUE(*store->connectionRequired);
  EXPECT_TRUE(*store->firstRunConnectionFlow);
  EXPECT_FALSE(*store->starting);
  EXPECT_TRUE(records("connection.failed").empty());
}

TEST_F(StoreConnection, ASavedBindingConnectsAndRefreshesOnItsTimer) {
  saveBinding();
  auto store = makeStore();
  run(store->connectSavedBackend(true));
  ASSERT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_EQ(*store->status, "已连接后端服务");
  EXPECT_FALSE(*store->starting);
  EXPECT_FALSE(*store->firstRunConnectionFlow);
  EXPECT_EQ(connectionEvents(*store), std::vector<std::string>{"restore/success/self_hosted"});
  EXPECT_EQ(records("connection.completed").size(), 1u);

  const std::vector<std::string> seen = routes();
  const auto at = [&](const std::string& route) { return std::find(seen.begin(), seen.end(), route) - seen.begin(); };
  ASSERT_LT(at("GET v1/settings"), static_cast<std::ptrdiff_t>(seen.size()));
  EXPECT_LT(at("GET v1/settings"), at("GET v1/character"));

  // Outside a polling window the timer refreshes once a minute, never
  // while the store is busy.
  const std::size_t settingsReads = count("v1/settings");
  requestsAfter(45s);
  EXPECT_EQ(count("v1/settings"), settingsReads);
  requestsAfter(15s);
  EXPECT_EQ(count("v1/settings"), settingsReads + 1);
  store->isBusy.set(true);
  requestsAfter(60s);
  EXPECT_EQ(count("v1/settings"), settingsReads + 1);
  // Inside a polling window, every 15 seconds.
  store->isBusy.set(false);
  store->hasPollingWindow = [] { return true; };
  requestsAfter(15s);
  EXPECT_EQ(count("v1/settings"), settingsReads + 2);
}

TEST_F(StoreConnection, AnInactiveProfileWaitsForTheUsersChoice) {
  saveCredential();
  struct Case {
    std::vector<std::string> capabilities;
    bool zip;
    bool empty;
    std::string status;
  } cases[] = {
      {{"profile.import"}, true, false, "ペアリングしました。1.3.5 のプロフィールのコピーを読み込んでください"},
      {{"profile.import", "profile.prepare"}, true, true, "已配对；请选择创建空档案或完整导入"},
      {{"profile.prepare"}, false, true, "已配对；请选择创建空档案或完整导入"},
      {{}, false, false, "已配对；请选择创建空档案或完整导入"},
  };
  for (const Case& c : cases) {
    fake::FakeAccount account = backend.account();
    account.active = false;
    account.inactiveCapabilities = c.capabilities;
    backend.setAccount(account);
    auto store = makeStore();
    run(store->connectSavedBackend(true));
    SCOPED_TRACE(c.status);
    EXPECT_EQ(*store->status, c.status);
    EXPECT_EQ(*store->zipProfileImport, c.zip);
    EXPECT_EQ(*store->emptyProfileCreation, c.empty);
    EXPECT_TRUE(store->inactiveProfile->has_value());
    EXPECT_FALSE(*store->isConnected);
    EXPECT_FALSE(*store->connectionRequired);
    EXPECT_FALSE(*store->firstRunConnectionFlow);
    // The stored credential counts as an attempt, and a bound profile as success.
    EXPECT_EQ(connectionEvents(*store), std::vector<std::string>{"restore/success/self_hosted"});
  }
}

TEST_F(StoreConnection, EachStageOfTheSavedConnectionRecordsItsFailure) {
  struct Case {
    std::string name;
    std::function<void()> scene;
    std::string keychainService;
    std::optional<NativeConnectionFailure::Stage> stage;
    std::string loggedStage;
    std::vector<std::string> events;
  } cases[] = {
      {"credential preflight",
       [] {},
       "",
       NativeConnectionFailure::Stage::credentialPreflight,
       "connect_saved.credential_preflight",
       {}},
      {"pending pairing read",
       [&] { keychain->fail(platform::FakeItemStore::Call::read, platform::ItemStatus::locked); },
       "Kelwick",
       NativeConnectionFailure::Stage::pendingPairingRead,
       "connect_saved.pending_pairing_read",
       {}},
      {"session handshake",
       [&] {
         saveCredential();
         backend.script("v1/session", fake::FakeAnswer::error(503, "backend_unavailable"));
       },
       "Kelwick",
       NativeConnectionFailure::Stage::sessionHandshake,
       "connect_saved.session_handshake",
       {"restore/failed/self_hosted"}},
      // A binding file whose session token is gone: the start's restore fails.
      {"restore",
       [&] {
         std::filesystem::create_directories(profile.path() / "native-client");
         writeFile(bindingPath(), writeJSON(binding().json()));
       },
       "Kelwick",
       NativeConnectionFailure::Stage::sessionRestore,
       "connect.session_restore",
       {"restore/failed/self_hosted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keychain = std::make_shared<platform::FakeItemStore>();
    std::filesystem::remove_all(profile.path() / "native-client");
    keychainService = c.keychainService;
    c.scene();
    const std::size_t earlier = failures().size();
    auto store = makeStore();
    run(store->connectSavedBackend(true));
    ASSERT_TRUE(store->connectionFailure);
    EXPECT_EQ(store->connectionFailure->stage, *c.stage);
    EXPECT_EQ(*store->status, "后端连接失败");
    EXPECT_TRUE(store->error()->has_value());
    const std::vector<std::string> recorded = failures();
    ASSERT_EQ(recorded.size(), earlier + 1);
    EXPECT_EQ(recorded.back().substr(recorded.back().find('/') + 1), c.loggedStage);
    EXPECT_EQ(connectionEvents(*store), c.events);
    EXPECT_FALSE(*store->firstRunConnectionFlow);
  }
}

// A damaged file of the profile stops every start until the user fixes or
// removes it. Each is recorded by the code that names it, and the text
// shown names the file, what is wrong with it and what to do, never the
// parser's words.
TEST_F(StoreConnection, ADamagedLocalFileIsNamedByTheFailureItCauses) {
  using Stage = NativeConnectionFailure::Stage;
  struct Case {
    std::string file;
    std::string bytes;
    std::string code;
    Stage stage;
    std::string shown;
  } cases[] = {
      {"preferences.json", "{\"scale\": 0.5,", "invalid_local_preferences", Stage::initialization,
       "native-client/preferences.json is damaged (line 1, column 15): fix or remove it"},
      {"preferences.json", R"({"scale":[0.5]})", "invalid_local_preferences", Stage::initialization,
       "native-client/preferences.json is damaged (a setting has a value this program does not accept): fix or "
       "remove it"},
      {"backend-binding.json", "{\"endpoint\":", "invalid_saved_binding", Stage::sessionRestore,
       "native-client/backend-binding.json is damaged (line 1, column 13): fix or remove it"},
      {"backend-binding.json", R"({"endpoint":7})", "invalid_saved_binding", Stage::sessionRestore,
       R"(native-client/backend-binding.json is damaged ("endpoint" has the wrong type): fix or remove it)"},
      {"directory-access.json", "{\"version\":1,\"records\":", "invalid_directory_access", Stage::initialization,
       "native-client/directory-access.json is damaged (line 1, column 24): fix or remove it"},
      {"directory-access.json", R"({"version":1,"records":[]})", "invalid_directory_access", Stage::initialization,
       R"(native-client/directory-access.json is damaged ("records" has the wrong type): fix or remove it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.bytes);
    keychain = std::make_shared<platform::FakeItemStore>();
    std::filesystem::remove_all(profile.path() / "native-client");
    saveBinding();
    writeFile(profile.path() / "native-client" / c.file, c.bytes);
    auto store = makeStore();
    run(store->connectSavedBackend(true));
    EXPECT_FALSE(*store->isConnected);
    ASSERT_TRUE(store->connectionFailure);
    EXPECT_EQ(store->connectionFailure->code, c.code);
    EXPECT_EQ(store->connectionFailure->stage, c.stage);
    EXPECT_EQ(failures().back(), c.code + "/connect." + std::string(NativeConnectionFailure::stageText(c.stage)));
    EXPECT_EQ(failures("connection.failed").back(),
              c.code + "/" + (c.stage == Stage::sessionRestore ? "sessionRestore" : "initialization"));
    EXPECT_EQ(*store->error(), c.shown);
  }
}

TEST_F(StoreConnection, APendingImportWinsOverTheSavedBinding) {
  saveBinding();
  writeFile(profile.path() / "native-client" / "pending-profile-import.json", "{}");
  struct Case {
    std::optional<bool> zipImport;
    bool zip;
  } cases[] = {{true, true}, {std::nullopt, false}};
  for (const Case& c : cases) {
    JSONValue::Object record{{"importId", JSONValue("imp_1")}};
    if (c.zipImport) record.insert_or_assign("zipImport", JSONValue(*c.zipImport));
    helpers.importer->record = JSONValue(std::move(record));
    auto store = makeStore();
    run(store->connectSavedBackend(true));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(connectionEvents(*store).empty());
    EXPECT_FALSE(*store->isConnected);
    EXPECT_FALSE(*store->connectionRequired);
    EXPECT_EQ(*store->zipProfileImport, c.zip);
    EXPECT_EQ(*store->pendingProfileImport, helpers.importer->record);
    EXPECT_EQ(*store->status, "プロフィール全体の移行が確認待ちです。同じ移行を再開してください。");
  }

  // Without an importer only the error is shown.
  helpers.importerAvailable = false;
  auto store = makeStore();
  run(store->connectSavedBackend(true));
  EXPECT_EQ(failures().back(), "profile_source_unavailable/connect_saved_backend");
  EXPECT_EQ(*store->status, "还没有连接");
  EXPECT_FALSE(store->connectionFailure);
}

TEST_F(StoreConnection, ASessionHandedOverAtConstructionStartsDirectly) {
  NativeAppInputs inputs;
  inputs.connection.profileRoot = profile.path();
  inputs.connection.keychainService = "Kelwick";
  auto store = std::make_unique<NativeStore>(std::move(inputs), session({"memory.v2"}), nullptr, HttpConfiguration{},
                                             environment());
  run(store->connectSavedBackend(true));
  EXPECT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_EQ(store->backendConnection, nullptr);
  EXPECT_FALSE(*store->firstRunConnectionFlow);
  EXPECT_TRUE(connectionEvents(*store).empty());  // no binding file, no attempt
}

TEST_F(StoreConnection, BusyFlagsMakeTheSavedConnectionANoOp) {
  saveBinding();
  auto store = makeStore();
  store->connectionBusy.set(true);
  run(store->connectSavedBackend(true));
  store->connectionBusy.set(false);
  store->starting.set(true);
  run(store->connectSavedBackend(true));
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_TRUE(connectionEvents(*store).empty());
  EXPECT_EQ(*store->status, "还没有连接");
}

}  // namespace
}  // namespace kw::testing
