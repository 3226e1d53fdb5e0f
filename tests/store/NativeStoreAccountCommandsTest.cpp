#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/fake/FakeItemStore.h"
#include "support/json/JSONRecordError.h"
#include "support/localization/Localization.h"
#include "tests/store/StoreFixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

class StoreAccountCommands : public StoreTest {
 protected:
  // The results of the login events the store recorded, in order.
  static std::vector<std::string> logins(NativeStore& store) {
    std::vector<std::string> results;
    for (const JSONValue& event : store.analytics().queue()) {
      if (event.text("event", "") != "backend_connection_result") continue;
      const JSONValue* properties = event.find("properties");
      if (properties->text("method", "") == "login") results.push_back(properties->text("result", ""));
    }
    return results;
  }
  // Gives the store a connection over a keychain of its own, bound on disk
  // to the store's session. `beforeKeychainWork` runs as each keychain
  // call starts.
  NativeBackendConnection& bindConnection(NativeStore& store) {
    vault = KeychainBackendStore::make("Kelwick", "profile01", keychain, [this](std::function<void()> job) {
      if (beforeKeychainWork) std::exchange(beforeKeychainWork, nullptr)();
      job();
    });
    store.backendConnection = std::make_shared<NativeBackendConnection>(store.clientFolder(), vault, nullptr);
    runToEnd(executor, store.backendConnection->saveBinding(store.backendSession->binding()));
    return *store.backendConnection;
  }
  std::string debugLog() {
    NativeRuntimeLog::flush();
    return readFile(profile.path() / "logs" / "debug.log");
  }

  std::shared_ptr<platform::FakeItemStore> keychain = std::make_shared<platform::FakeItemStore>();
  std::shared_ptr<KeychainBackendStore> vault;
  std::function<void()> beforeKeychainWork;
};

TEST_F(StoreAccountCommands, GuardsComeBeforeParameters) {
  auto store = makeStore();
  struct Case {
    const char* name;
    const char* params;
    std::string withoutBackend;
    std::string withBackend;
  } cases[] = {
      {"integrations.workspace", R"({"rootPath":"/w"})", "backend:backend_not_connected", "native:invalid_workspace"},
      {"integrations.workspace", R"({"rootPath":"/w","status":1})", "backend:backend_not_connected",
       "native:invalid_workspace"},
      {"proactive.approve", "{}", "backend:backend_not_connected", "backend:backend_not_connected"},
      {"proactive.cancel", R"({"id":3})", "backend:backend_not_connected", "backend:backend_not_connected"},
      {"activity.card.comment", "{}", "backend:backend_not_connected", "backend:backend_not_connected"},
      {"provider.configure", R"({"credentialDestinationConfirmed":"true"})", "backend:backend_not_connected",
       "backend:model_credential_destination_confirmation_required"},
      {"provider.resume", R"({"credentialDestinationConfirmed":false})", "backend:backend_not_connected",
       "backend:model_credential_destination_confirmation_required"},
      {"integrations.webhook.resume", "{}", "backend:backend_not_connected",
       R"({"configurationPending":false,"policy":null})"},
      {"cloud.state", "{}", "native:official_integration_unavailable", "native:official_integration_unavailable"},
      {"cloud.unknown", "{}", "native:official_integration_unavailable", "native:official_integration_unavailable"},
      {"app.update.unknown", "{}", "native:official_integration_unavailable",
       "native:official_integration_unavailable"},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(*store, c.name, c.params), c.withoutBackend) << c.name << c.params;
  connect(*store);
  for (const Case& c : cases) EXPECT_EQ(invoke(*store, c.name, c.params), c.withBackend) << c.name << c.params;
  // Refused before the helpers are asked or the backend is called.
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"webhook.resume"});
  EXPECT_TRUE(backend.requests().empty());
  // Capture suspended: no webhook work.
  store->captureSuspended = true;
  EXPECT_EQ(invoke(*store, "integrations.webhook.resume"), "backend:backend_not_connected");
}

TEST_F(StoreAccountCommands, IntakeCommandsAnswerTheReceiversStatus) {
  auto store = makeStore();
  connect(*store);
  // The account allows the receiver the user keeps off: a sync is pending.
  backend.withActivity([](fake::FakeActivityPlane& plane) { plane.externalAgentEnabled = true; });
  helpers.hooks->enabled = false;
  const std::string answer = R"({"externalAgent":{"enabled":false,"notifyWaits":true,"permissionSyncPending":true}})";
  EXPECT_EQ(invoke(*store, "integrations.status"), answer);
  EXPECT_EQ(invoke(*store, "integrations.hooks.repair"), answer);
  fs::create_directories(store->clientFolder());
  store->directoryAccess.activate(store->clientFolder());
  EXPECT_EQ(invoke(*store, "integrations.workspace", R"({"rootPath":"/w","status":"ignored"})"), answer);
  EXPECT_EQ(*helpers.log,
            (std::vector<std::string>{"hooks.start", "hooks.start", "hooks.repair", "hooks.setWorkspace /w ignored"}));
}

TEST_F(StoreAccountCommands, TokenRotationKeepsIntakeOffWhenTheBindingMoves) {
  auto store = makeStore();
  connect(*store);
  bindConnection(*store);
  struct Case {
    bool enabledBefore;
    bool bindingMoves;
    std::string outcome;
    std::vector<std::string> calls;
    bool enabledAfter;
  } cases[] = {
      {true, false, "", {"hooks.setEnabled false", "hooks.start", "hooks.rotateToken", "hooks.setEnabled true"}, true},
      {false,
       false,
       "",
       {"hooks.setEnabled false", "hooks.start", "hooks.rotateToken", "hooks.setEnabled false"},
       false},
      {true, true, "backend:binding_mismatch", {"hooks.setEnabled false"}, false},
  };
  std::vector<std::string> tokens;
  for (const Case& c : cases) {
    helpers.log->clear();
    helpers.hooks->enabled = c.enabledBefore;
    if (c.bindingMoves) beforeKeychainWork = [&] { connect(*store); };
    const std::string outcome = invoke(*store, "integrations.token.rotate");
    if (c.outcome.empty()) {
      EXPECT_EQ(parseJSON(outcome).find("externalAgent")->flag("enabled", !c.enabledAfter), c.enabledAfter);
      tokens.push_back(helpers.hooks->token);
    } else {
      EXPECT_EQ(outcome, c.outcome);
    }
    EXPECT_EQ(*helpers.log, c.calls);
    EXPECT_EQ(helpers.hooks->enabled, c.enabledAfter);
  }
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_NE(tokens[0], tokens[1]);
  EXPECT_FALSE(tokens[0].empty());
  for (const std::string& token : tokens) EXPECT_EQ(debugLog().find(token), std::string::npos);
}

TEST_F(StoreAccountCommands, ChoosingAWorkspaceNeedsNoBackend) {
  std::optional<fs::path> choice;
  platform.chooseFolder = [&](NativeChooserRequest) -> Task<std::optional<fs::path>> { co_return choice; };
  auto store = makeStore();
  fs::create_directories(store->clientFolder());
  store->directoryAccess.activate(store->clientFolder());
  EXPECT_EQ(invoke(*store, "integrations.workspace.choose"), R"({"path":null})");
  fs::create_directories(profile.path() / "code");
  const fs::path workspace = fs::canonical(profile.path() / "code");
  choice = workspace;
  EXPECT_EQ(invoke(*store, "integrations.workspace.choose"),
            writeJSON(JSONValue::object({{"path", workspace.string()}})));
  EXPECT_TRUE(store->directoryAccess.bookmarks().contains("workspace:" + workspace.string()));
}

TEST_F(StoreAccountCommands, SignInCommands) {
  auto official = std::make_shared<FakeOfficial>();
  officialEndpoint = "https://hosted.example";
  auto store = makeStore(official);
  store->isConnected.set(true);  // already bound: the sign-in pairs nothing more
  official->account = JSONValue::object({{"session", "pending"}, {"userId", "u-1"}});
  struct Case {
    const char* name;
    const char* params;
    std::string outcome;
    std::vector<std::string> calls;
  } cases[] = {
      {"cloud.start", R"({"locale":"en-US"})", "native:invalid_official_account_input", {}},
      {"cloud.start", R"({"email":"a@b.c","locale":"en-US"})", "", {"startSignIn a@b.c en-US"}},
      {"cloud.start", R"({"email":"a@b.c","locale":7})", "", {"startSignIn a@b.c " + NativeLocalization::language()}},
      {"cloud.confirm", R"({"email":"a@b.c"})", "native:invalid_official_account_input", {}},
      {"cloud.confirm", R"({"otp":"1","code":"2"})", "native:invalid_official_account_input", {}},
      {"cloud.confirm", R"({"email":"a@b.c","otp":"111","code":"222"})", "", {"confirmSignIn a@b.c 111"}},
      {"cloud.confirm", R"({"email":"a@b.c","otp":5,"code":"222"})", "", {"confirmSignIn a@b.c 222"}},
      {"cloud.requestAccountDeletion", "{}", "", {"requestAccountDeletion"}},
      {"cloud.state", "{}", "", {}},
      {"cloud.get", "{}", "", {}},
      {"cloud.stat", "{}", "native:unsupported_official_account_action", {}},
  };
  for (const Case& c : cases) {
    official->calls.clear();
    store->snapshot.set(JSONValue::object({}));
    const std::string outcome = invoke(*store, c.name, c.params);
    if (c.outcome.empty()) {
      EXPECT_EQ(outcome, writeJSON(official->account)) << c.name << c.params;
      EXPECT_EQ(*store->snapshot->find("cloud"), official->account) << c.name;
    } else {
      EXPECT_EQ(outcome, c.outcome) << c.name << c.params;
      EXPECT_FALSE(store->snapshot->find("cloud")) << c.name;
    }
    EXPECT_EQ(official->calls, c.calls) << c.name << c.params;
  }
  // No secret of the sign-in reaches the log.
  const std::string log = debugLog();
  for (const char* secret : {"a@b.c", "111", "222"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(StoreAccountCommands, ConfirmingCountsAsALogin) {
  auto official = std::make_shared<FakeOfficial>();
  const std::string params = R"({"email":"a@b.c","code":"123456"})";
  // Without a hosted backend to connect, the sign-in fails as a login.
  auto store = makeStore(official);
  EXPECT_EQ(invoke(*store, "cloud.confirm", params), "backend:official_connection_unavailable");
  official->failing = {"confirmSignIn"};
  officialEndpoint = "https://hosted.example";
  auto hosted = makeStore(official);
  hosted->isConnected.set(true);  // already bound: the sign-in pairs nothing more
  EXPECT_EQ(invoke(*hosted, "cloud.confirm", params), "native:confirmSignIn_failed");
  official->failing.clear();
  EXPECT_EQ(parseJSON(invoke(*hosted, "cloud.confirm", params)), official->account);
  EXPECT_EQ(logins(*store), std::vector<std::string>{"failed"});
  EXPECT_EQ(logins(*hosted), (std::vector<std::string>{"failed", "success"}));
}

TEST_F(StoreAccountCommands, ARefreshCountsAsALoginOnlyWhereTheStoreSignsIn) {
  struct Case {
    const char* distribution;
    const char* before;
    const char* after;  // none: the refresh fails
    std::string outcome;
    std::vector<std::string> logins;
  } cases[] = {
      {"steam", "signedOut", "signedIn", R"({"session":"signedIn"})", {"success"}},
      {"steam", "signedOut", "signedOut", R"({"session":"signedOut"})", {"failed"}},
      {"steam", "signedOut", nullptr, "native:refreshAccount_failed", {"failed"}},
      {"steam", "signedIn", nullptr, "native:refreshAccount_failed", {}},
      {"direct", "signedOut", "signedIn", R"({"session":"signedIn"})", {}},
      {"local", "signedOut", nullptr, "native:refreshAccount_failed", {}},
  };
  for (const Case& c : cases) {
    auto official = std::make_shared<FakeOfficial>();
    official->account = JSONValue::object({{"session", c.before}});
    if (c.after) {
      official->afterRefresh = JSONValue::object({{"session", c.after}});
    } else {
      official->failing = {"refreshAccount"};
    }
    distribution = c.distribution;
    auto store = makeStore(official);
    EXPECT_EQ(invoke(*store, "cloud.refresh"), c.outcome) << c.distribution << " " << c.before;
    EXPECT_EQ(logins(*store), c.logins) << c.distribution << " " << c.before;
  }
}

TEST_F(StoreAccountCommands, LogoutRevokesThisDeviceBeforeAnythingLocalChanges) {
  auto official = std::make_shared<FakeOfficial>();
  auto store = makeStore(official);
  connect(*store);
  bindConnection(*store);
  const fake::FakeAccount account = backend.account();
  runToEnd(executor,
           vault->saveConnectionCredential(BackendConnectionCredential{
               backend.endpoint(), account.serverId, account.accountId, account.deviceId, account.tokens.front()}));
  const fs::path bindingFile = store->clientFolder() / "backend-binding.json";

  backend.script("v1/devices/revoke", fake::FakeAnswer::error(409, "revoke_failed"));
  EXPECT_EQ(invoke(*store, "cloud.logout"), "backend:revoke_failed");
  EXPECT_TRUE(store->backendSession);
  EXPECT_TRUE(fs::exists(bindingFile));
  EXPECT_TRUE(official->calls.empty());

  backend.clearRequests();
  backend.script("v1/devices/revoke",
                 fake::FakeAnswer::withJSON(JSONValue::object({{"deviceId", account.deviceId}, {"revoked", true}})));
  EXPECT_EQ(parseJSON(invoke(*store, "cloud.logout")), official->account);
  ASSERT_FALSE(backend.requests().empty());
  EXPECT_EQ(backend.requests().front().route, "v1/devices/revoke");
  EXPECT_EQ(parseJSON(backend.requests().front().body).text("deviceId", ""), account.deviceId);
  EXPECT_FALSE(fs::exists(bindingFile));
  EXPECT_FALSE(runToEnd(executor, vault->connectionCredential()));
  EXPECT_FALSE(store->backendSession);
  EXPECT_EQ(official->calls, std::vector<std::string>{"signOut"});
  EXPECT_EQ(*store->snapshot->find("cloud"), official->account);
}

// A revoke that fails, or whose answer never comes, fails the logout with
// its code and changes nothing here: the profile stays bound and
// connected, its records stay in the vault and the account signed in.
TEST_F(StoreAccountCommands, AFailedRevokeLeavesTheProfileBoundAndSignedIn) {
  const fake::FakeAccount account = backend.account();
  struct Case {
    const char* name;
    fake::FakeAnswer answer;
    std::string outcome;
  } cases[] = {
      {"refused", fake::FakeAnswer::error(403, "forbidden"), "backend:forbidden"},
      {"unavailable", fake::FakeAnswer::error(503, "backend_unavailable"), "backend:backend_unavailable"},
      {"cut off", fake::FakeAnswer::of(fake::FakeAnswer::Fault::closeUnanswered), "backend:"},
      {"another device's receipt",
       fake::FakeAnswer::withJSON(JSONValue::object({{"deviceId", "dev_other"}, {"revoked", true}})),
       "backend:invalid_pairing_response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto official = std::make_shared<FakeOfficial>();
    official->account = JSONValue::object({{"session", "signedIn"}});
    auto store = makeStore(official);
    const auto bound = connect(*store);
    bindConnection(*store);
    const BackendConnectionCredential credential{backend.endpoint(), account.serverId, account.accountId,
                                                 account.deviceId, account.tokens.front()};
    runToEnd(executor, vault->saveConnectionCredential(credential));
    runToEnd(executor, vault->saveSession(bound->binding(), account.tokens.front()));
    backend.script("v1/devices/revoke", c.answer);

    const std::string outcome = invoke(*store, "cloud.logout");
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << outcome;
    EXPECT_TRUE(*store->isConnected);
    EXPECT_EQ(store->backendSession, bound);
    EXPECT_FALSE(*store->connectionRequired);
    EXPECT_TRUE(fs::exists(store->clientFolder() / "backend-binding.json"));
    EXPECT_EQ(runToEnd(executor, vault->connectionCredential()), credential);
    EXPECT_TRUE(runToEnd(executor, vault->session(bound->binding())));
    EXPECT_TRUE(official->calls.empty());
    EXPECT_EQ(store->snapshot->find("cloud")->text("session", ""), "signedIn");
  }
}

// This device was withdrawn from the account elsewhere (another device's
// list): its token no longer counts, so its own revoke is refused. The
// backend already holds what the revoke asks for, and the logout goes on
// instead of failing on every try.
TEST_F(StoreAccountCommands, ADeviceWithdrawnElsewhereStillSignsOut) {
  const fake::FakeAccount account = backend.account();
  struct Case {
    const char* name;
    std::optional<fake::FakeAnswer> answer;  // none: the fake's own refusal of the old token
  } cases[] = {
      {"token refused", std::nullopt},
      {"device revoked", fake::FakeAnswer::error(403, "device_revoked")},
      {"session invalid", fake::FakeAnswer::error(401, "session_invalid")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.setAccount(account);
    auto official = std::make_shared<FakeOfficial>();
    official->account = JSONValue::object({{"session", "signedIn"}});
    auto store = makeStore(official);
    const auto bound = connect(*store);
    bindConnection(*store);
    runToEnd(executor,
             vault->saveConnectionCredential(BackendConnectionCredential{
                 backend.endpoint(), account.serverId, account.accountId, account.deviceId, account.tokens.front()}));
    runToEnd(executor, vault->saveSession(bound->binding(), account.tokens.front()));
    if (c.answer) {
      backend.script("v1/devices/revoke", *c.answer);
    } else {
      fake::FakeAccount withdrawn = account;
      withdrawn.tokens = {"tok_of_another_device"};
      backend.setAccount(withdrawn);
    }
    backend.clearRequests();

    EXPECT_EQ(invoke(*store, "cloud.logout"), writeJSON(official->account));
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests().front().route, "v1/devices/revoke");
    EXPECT_FALSE(fs::exists(store->clientFolder() / "backend-binding.json"));
    EXPECT_FALSE(runToEnd(executor, vault->connectionCredential()));
    EXPECT_FALSE(store->backendSession);
    EXPECT_EQ(official->calls, std::vector<std::string>{"signOut"});
  }
}

TEST_F(StoreAccountCommands, LogoutWithoutACredentialStillSignsOut) {
  auto official = std::make_shared<FakeOfficial>();
  auto store = makeStore(official);
  connect(*store);
  bindConnection(*store);
  EXPECT_EQ(parseJSON(invoke(*store, "cloud.logout")), official->account);
  for (const fake::FakeRequest& request : backend.requests()) EXPECT_NE(request.route, "v1/devices/revoke");
  EXPECT_FALSE(store->backendSession);
  EXPECT_EQ(official->calls, std::vector<std::string>{"signOut"});
}

TEST_F(StoreAccountCommands, UpdateCommandsAnswerTheUpdateSnapshot) {
  auto official = std::make_shared<FakeOfficial>();
  auto store = makeStore(official);
  const std::string snapshot = R"({"update":"idle"})";
  EXPECT_EQ(invoke(*store, "app.update.status"), snapshot);
  EXPECT_EQ(invoke(*store, "app.update.check"), snapshot);
  EXPECT_EQ(invoke(*store, "app.update.install"), snapshot);
  EXPECT_EQ(invoke(*store, "app.update.later"), "native:unsupported_update_action");
  EXPECT_EQ(official->calls, (std::vector<std::string>{"checkForUpdates", "installUpdate"}));
  official->failing = {"checkForUpdates"};
  EXPECT_EQ(invoke(*store, "app.update.check"), "native:checkForUpdates_failed");
}

TEST_F(StoreAccountCommands, AProviderKeyGoesToTheBackendOnly) {
  auto store = makeStore();
  connect(*store);
  const JSONValue answer = parseJSON(invoke(*store, "provider.configure", R"({"credentialDestinationConfirmed":true,
      "provider":"openai","model":"m","baseURL":"https://api.example","selectSource":false,"apiKey":"sk-secret"})"));
  ASSERT_TRUE(answer.isObject());
  EXPECT_TRUE(answer.find("hasAiProviderKeys")->flag("openai", false));
  // The configuration is published as answered, without the key.
  for (const auto& [key, value] : answer.dictionary()) EXPECT_EQ(*store->settings->find(key), value) << key;
  bool confirmationSent = false;
  for (const fake::FakeRequest& request : backend.requests()) {
    confirmationSent |= request.body.find("credentialDestinationConfirmed") != std::string::npos;
  }
  EXPECT_FALSE(confirmationSent);
  EXPECT_EQ(debugLog().find("sk-secret"), std::string::npos);
  EXPECT_EQ(writeJSON(*store->settings).find("sk-secret"), std::string::npos);
}

TEST_F(StoreAccountCommands, AWebhookTestWaitsForASettledPolicy) {
  auto store = makeStore();
  connect(*store);
  helpers.webhook->pending = true;
  EXPECT_EQ(invoke(*store, "integrations.webhook.test"), "backend:webhook_configuration_pending");
  EXPECT_EQ(*store->settings->find("agentObservationWebhook"), helpers.webhook->publicSettings());
  EXPECT_TRUE(backend.requests().empty());

  helpers.webhook->pending = false;
  store->webhookRunner = std::make_shared<FakeWebhookRunner>(helpers.log);
  helpers.log->clear();
  EXPECT_EQ(invoke(*store, "integrations.webhook.test"), R"({"delivered":true})");
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"webhook.refresh", "runner.perform"}));
  ASSERT_EQ(backend.requests().size(), 1u);
  const std::string operationId = parseJSON(backend.requests()[0].body).text("operationId", "");
  EXPECT_TRUE(
      std::regex_match(operationId, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << operationId;
}

TEST_F(StoreAccountCommands, DeliveryCommands) {
  auto store = makeStore();
  connect(*store);
  EXPECT_EQ(invoke(*store, "proactive.approve", R"({"id":"d-1"})"), "backend:local_device_unavailable");
  std::vector<std::string> hostCalls;
  store->onDeviceCall = [&](std::string name, NativeStore::Params) -> Task<JSONValue> {
    hostCalls.push_back(name);
    co_return JSONValue(true);
  };
  EXPECT_EQ(invoke(*store, "proactive.approve", R"({"id":"d-1"})"), R"({"ok":true})");
  EXPECT_EQ(invoke(*store, "proactive.cancel", R"({"id":"d-2"})"), R"({"ok":true})");
  EXPECT_EQ(invoke(*store, "activity.card.comment", R"({"id":"b-3"})"), R"({"batch":"b-3"})");
  EXPECT_EQ(hostCalls, std::vector<std::string>{"window.showPet"});
  EXPECT_EQ(*helpers.log, (std::vector<std::string>{"ambient.approve d-1", "ambient.cancel d-2", "ambient.poll hold",
                                                    "ambient.comment b-3"}));
}

// The connected-devices page unpairs devices through the store: another
// device leaves this computer connected; this computer's own id removes
// its connection and closes the business connection.
TEST_F(StoreAccountCommands, RevokingADeviceDisconnectsOnlyWhenItIsThisComputer) {
  auto store = makeStore();
  connect(*store);
  bindConnection(*store);
  const fake::FakeAccount account = backend.account();
  runToEnd(executor,
           vault->saveConnectionCredential(BackendConnectionCredential{
               backend.endpoint(), account.serverId, account.accountId, account.deviceId, account.tokens.front()}));
  const auto revoked = [](const std::string& id) {
    return fake::FakeAnswer::withJSON(JSONValue::object({{"deviceId", id}, {"revoked", true}}));
  };

  backend.script("v1/devices/revoke", revoked("dev_phone"));
  run(store->revokeDeviceConnection("dev_phone"));
  ASSERT_EQ(backend.requests().back().route, "v1/devices/revoke");
  EXPECT_EQ(parseJSON(backend.requests().back().body).text("deviceId", ""), "dev_phone");
  EXPECT_TRUE(*store->isConnected);
  EXPECT_TRUE(store->backendSession);

  // A malformed id is refused before anything is sent.
  backend.clearRequests();
  EXPECT_EQ(outcome([&] {
              run(store->revokeDeviceConnection("dev/phone"));
              return JSONValue();
            }),
            "backend:invalid_pairing_input");
  EXPECT_TRUE(backend.requests().empty());

  backend.script("v1/devices/revoke", revoked(account.deviceId));
  run(store->revokeDeviceConnection(account.deviceId));
  EXPECT_FALSE(*store->isConnected);
  EXPECT_FALSE(store->backendSession);
  EXPECT_FALSE(fs::exists(store->clientFolder() / "backend-binding.json"));
  EXPECT_FALSE(runToEnd(executor, vault->connectionCredential()));
}

TEST_F(StoreAccountCommands, DeviceControlNeedsAConnectionAndSendsNothingWithout) {
  auto store = makeStore();
  const auto attempt = [&](const std::function<Task<void>()>& call) {
    return outcome([&] {
      run(call());
      return JSONValue();
    });
  };
  EXPECT_EQ(attempt([&]() -> Task<void> {
              auto control = store->deviceControl();
              co_await control;
            }),
            "backend:backend_not_connected");
  EXPECT_EQ(attempt([&] { return store->revokeDeviceConnection("dev_phone"); }), "backend:backend_not_connected");
  // Bound but not (or no longer) connected counts the same.
  store->backendSession = session({"memory.v2"});
  EXPECT_EQ(attempt([&] { return store->revokeDeviceConnection("dev_phone"); }), "backend:backend_not_connected");
  EXPECT_TRUE(backend.requests().empty());
}

TEST(ConnectionFailure, RecordsKeepOnlyKnownCodesAndTheKeychainStatus) {
  using Stage = NativeConnectionFailure::Stage;
  const auto error = [](auto thrown) { return std::make_exception_ptr(thrown); };
  const struct {
    std::exception_ptr error;
    Stage stage;
    NativeConnectionFailure record;
  } cases[] = {
      {error(BackendFailure("vault_access_failed", std::nullopt, false, -25308)), Stage::credentialPreflight,
       {"vault_access_failed", Stage::credentialPreflight, -25308}},
      // A code of a newer backend, never passed on; its status is kept.
      {error(BackendFailure("quantum_flux", std::nullopt, false, -1)), Stage::sessionHandshake,
       {"backend_connection_failed", Stage::sessionHandshake, -1}},
      {error(BackendFailure("device_revoked")), Stage::sessionRestore, {"device_revoked", Stage::sessionRestore, {}}},
      {error(JSONRecordError(JSONRecordError::Kind::typeMismatch, "endpoint", "wrong type")), Stage::pendingPairingRead,
       {"invalid_saved_connection", Stage::pendingPairingRead, {}}},
      {error(CancellationError()), Stage::initialization, {"backend_connection_failed", Stage::initialization, {}}},
      {error(std::system_error(std::make_error_code(std::errc::permission_denied), "/secret/path")),
       Stage::receiptRestore, {"backend_connection_failed", Stage::receiptRestore, {}}},
      {error(NativeError("raw text of a failure")), Stage::initialization,
       {"backend_connection_failed", Stage::initialization, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeConnectionFailure::make(c.error, c.stage), c.record) << c.record.code;

  EXPECT_NE((NativeConnectionFailure{"unauthorized", Stage::initialization, {}}),
            (NativeConnectionFailure{"unauthorized", Stage::initialization, 0}));
  for (const Stage stage : {Stage::credentialPreflight, Stage::pendingPairingRead, Stage::connectionCredentialRead,
                            Stage::sessionHandshake, Stage::sessionRestore, Stage::initialization,
                            Stage::receiptRestore}) {
    EXPECT_EQ(NativeConnectionFailure::stageOf(NativeConnectionFailure::stageText(stage)), stage);
  }
  EXPECT_FALSE(NativeConnectionFailure::stageOf("credential-preflight"));
  EXPECT_FALSE(NativeConnectionFailure::stageOf(""));
}

}  // namespace
}  // namespace kw::testing
