#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "tests/fakebackend/VirtualTime.h"
#include "tests/store/ConnectionStoreFixture.h"

namespace kw::testing {
namespace {

const std::string kChallenge = "chal_0123456789abcdefg";  // 22 characters
const std::string kCode = "04812345";

// A profile with nothing bound and an account with an open invitation.
class StorePairing : public ConnectionStoreTest {
 protected:
  StorePairing() {
    backend.withControl([](fake::FakeControlPlane& plane, fake::FakeAccount&) {
      plane.addChallenge({kChallenge, kCode, 4102444800000, std::nullopt});
    });
  }
  std::unique_ptr<NativeStore> storeOf(const std::string& edition,
                                       std::shared_ptr<OfficialIntegration> integration = nullptr) {
    NativeAppInputs inputs;
    inputs.connection.profileRoot = profile.path();
    inputs.connection.keychainService = "Kelwick";
    inputs.connection.officialEndpoint = officialEndpoint;
    inputs.official = std::move(integration);
    NativeStoreEnvironment made = environment();
    made.distribution = edition;
    return std::make_unique<NativeStore>(std::move(inputs), nullptr, nullptr, HttpConfiguration{}, std::move(made));
  }
  Task<void> request(NativeStore& store) {
    return store.requestBackendPairing(backend.endpoint(), kChallenge, kCode, "Studio");
  }
  void approve(bool yes = true) {
    backend.withControl([yes](fake::FakeControlPlane& plane, fake::FakeAccount&) {
      for (auto& [id, pending] : plane.requests) plane.approve(id, yes);
    });
  }
};

// --- Token ---

TEST_F(StorePairing, TheTokenConnectionNeedsASelfHostedEditionAndAWebEndpoint) {
  struct Case {
    std::string distribution;
    std::string endpoint;
  } cases[] = {
      {"steam", backend.endpoint()},
      {"local", "ftp://example.com/"},
      {"local", "https://"},
      {"local", "not an endpoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distribution + " " + c.endpoint);
    auto store = storeOf(c.distribution);
    const std::size_t earlier = failures().size();
    run(store->connectBackend(c.endpoint, "tok_secret_0123456789"));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(failures().size(), earlier + 1);
    EXPECT_EQ(failures().back(), "backend_connection_unavailable/connect_backend_manual");
    EXPECT_EQ(*store->error(), "backend_connection_unavailable");
    EXPECT_EQ(*store->status, "还没有连接");
    EXPECT_TRUE(connectionEvents(*store).empty());
  }
}

TEST_F(StorePairing, TheTokenConnectionBindsAndKeepsTheTokenOnlyInTheVault) {
  auto store = storeOf("local");
  const std::string token = backend.account().tokens.front();
  run(store->connectBackend(backend.endpoint(), token));
  ASSERT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_EQ(connectionEvents(*store), std::vector<std::string>{"login/success/self_hosted"});
  EXPECT_TRUE(std::filesystem::exists(bindingPath()));
  EXPECT_EQ(readFile(bindingPath()).find(token), std::string::npos);
  NativeRuntimeLog::flush();
  EXPECT_EQ(readFile(profile.path() / "logs" / "debug.log").find(token), std::string::npos);
  const auto stored = runToEnd(executor, vault()->connectionCredential());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->token, token);

  // A refused token is published as the start reports it.
  auto refused = storeOf("local");
  backend.script("v1/session", fake::FakeAnswer::error(401, "unauthorized"));
  run(refused->connectBackend(backend.endpoint(), "tok_wrong_0123456789"));
  EXPECT_FALSE(*refused->isConnected);
  EXPECT_EQ(connectionEvents(*refused), std::vector<std::string>{"login/failed/self_hosted"});
}

// --- Invitation ---

TEST_F(StorePairing, AnInvitationIsRequestedApprovedAndConnected) {
  auto store = storeOf("local");
  run(request(*store));
  ASSERT_TRUE(store->pendingPairing->has_value()) << store->error()->value_or("");
  EXPECT_EQ(*store->status, "等待已授权设备确认配对");
  EXPECT_EQ(store->pendingPairingID(), (*store->pendingPairing)->requestId);
  EXPECT_TRUE(*store->connectionAttempted);
  EXPECT_FALSE(*store->connectionBusy);

  // Not approved yet: the status says so and nothing is reported.
  run(store->completeBackendPairing());
  EXPECT_EQ(*store->status, "等待已授权设备确认配对");
  EXPECT_EQ(connectionEvents(*store), std::vector<std::string>{"invite/success/self_hosted"});

  approve();
  run(store->completeBackendPairing());
  EXPECT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_FALSE(store->pendingPairing->has_value());
  EXPECT_EQ(connectionEvents(*store),
            (std::vector<std::string>{"invite/success/self_hosted", "pair/success/self_hosted"}));
}

TEST_F(StorePairing, RefusalsAreToldApartFromOtherFailures) {
  struct Case {
    std::string code;
    std::optional<std::string> refusal;
  } cases[] = {
      {"pairing_code_invalid", "配对码不对。核对邀请里的八位数字。"},
      {"pairing_conflict", "服务器没有接受这次配对。换一份新的邀请再试。"},
      {"pairing_expired", "这份邀请已经过期或用过了。在服务器上重新生成一份再试。"},
      {"backend_unavailable", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    run(NativeBackendConnection(profile.path() / "native-client", vault(), nullptr).pairing().discardPending());
    backend.script("v1/pairing/requests", fake::FakeAnswer::error(c.code == "backend_unavailable" ? 503 : 400, c.code));
    auto store = storeOf("local");
    run(request(*store));
    EXPECT_EQ(*store->lastPairingRejection, c.refusal);
    EXPECT_EQ(failures().back(), c.code + "/request_backend_pairing");
    // A refusal discards the journaled request; any other failure keeps it
    // for the next attempt.
    EXPECT_EQ(store->pendingPairing->has_value(), !c.refusal.has_value());
    EXPECT_EQ(connectionEvents(*store), std::vector<std::string>{"invite/failed/self_hosted"});
    EXPECT_FALSE(*store->connectionBusy);
  }
}

TEST_F(StorePairing, ADeniedRequestStaysPublishedUntilCancelled) {
  auto store = storeOf("local");
  run(request(*store));
  approve(false);
  run(request(*store));
  EXPECT_EQ(*store->status, "配对请求已被拒绝");
  EXPECT_TRUE(store->pendingPairing->has_value());
  EXPECT_EQ(connectionEvents(*store).back(), "invite/failed/self_hosted");

  run(store->cancelBackendPairing());
  EXPECT_FALSE(store->pendingPairing->has_value());
  EXPECT_FALSE(runToEnd(executor, vault()->pendingPairing()));
  EXPECT_EQ(*store->status, "还没有连接");
  EXPECT_FALSE(*store->connectionAttempted);
  EXPECT_EQ(*store->error(), std::nullopt);

  // A busy store, or an endpoint that is no URL, asks nothing.
  backend.clearRequests();
  store->connectionBusy.set(true);
  run(request(*store));
  store->connectionBusy.set(false);
  run(store->requestBackendPairing("no url", kChallenge, kCode, "Studio"));
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_FALSE(store->pendingPairing->has_value());
}

TEST(PairingLabel, IsTheHostNameOrLinux) {
  EXPECT_EQ(NativeStore::pairingLabel(std::string("studio")), "studio");
  EXPECT_EQ(NativeStore::pairingLabel(std::string()), "Linux");
  EXPECT_FALSE(NativeStore::pairingLabel().empty());
}

// --- Hosted account ---

TEST(OfficialAccountSwitch, OnlyAHostedBindingFollowsAnotherSignedInAccount) {
  const std::string hosted = "https://cloud.example/";
  const BackendBinding binding{hosted, "srv", "acct_old", "dev", "gen"};
  const JSONValue other = JSONValue::object({{"session", "signedIn"}, {"backendAccountId", "acct_new"}});
  struct Case {
    std::string name;
    JSONValue cloud;
    std::optional<BackendBinding> binding;
    std::optional<std::string> endpoint;
    std::optional<std::string> target;
  } cases[] = {
      {"another account", other, binding, hosted, "acct_new"},
      {"the same account", JSONValue::object({{"session", "signedIn"}, {"backendAccountId", "acct_old"}}), binding,
       hosted, std::nullopt},
      {"stale", JSONValue::object({{"session", "signedIn"}, {"backendAccountId", "acct_new"}, {"stale", true}}),
       binding, hosted, std::nullopt},
      {"stale not a Boolean",
       JSONValue::object({{"session", "signedIn"}, {"backendAccountId", "acct_new"}, {"stale", "yes"}}), binding,
       hosted, "acct_new"},
      {"signed out", JSONValue::object({{"session", "signedOut"}, {"backendAccountId", "acct_new"}}), binding, hosted,
       std::nullopt},
      {"empty account", JSONValue::object({{"session", "signedIn"}, {"backendAccountId", ""}}), binding, hosted,
       std::nullopt},
      {"self-hosted binding", other, BackendBinding{"https://own.example/", "srv", "acct_old", "dev", "gen"}, hosted,
       std::nullopt},
      {"no binding", other, std::nullopt, hosted, std::nullopt},
      {"no hosted endpoint", other, binding, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeStore::officialAccountSwitch(c.cloud, c.binding, c.endpoint), c.target) << c.name;
  }
}

TEST_F(StorePairing, TheHostedAccountPairsThisDeviceItself) {
  officialEndpoint = backend.endpoint();
  auto integration = std::make_shared<FakeOfficial>();
  integration->invitation = PairingInvitation{backend.endpoint(), kChallenge, kCode};
  auto store = storeOf("local", integration);

  // The backend does not see the approval yet: the request stays journaled.
  const auto pending = failureOf<BackendFailure>(executor, store->connectOfficialBackend());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->code(), "official_pairing_pending");
  ASSERT_TRUE(store->pendingPairing->has_value());
  EXPECT_EQ((*store->pendingPairing)->label, NativeStore::pairingLabel());
  EXPECT_EQ(failures().back(), "official_pairing_pending/connect_official_backend");
  EXPECT_EQ(connectionEvents(*store), std::vector<std::string>{"pair/failed/official"});

  // The next call resumes the same request, which the account approves.
  integration->approve = [this](const std::string& requestId) {
    backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) { plane.approve(requestId); });
  };
  run(store->connectOfficialBackend());
  EXPECT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_EQ(integration->calls.front(), "challenge");
  EXPECT_EQ(std::count(integration->calls.begin(), integration->calls.end(), "challenge"), 1);
  EXPECT_EQ(connectionEvents(*store), (std::vector<std::string>{"pair/failed/official", "pair/success/official"}));

  // Connected: nothing more to do.
  backend.clearRequests();
  run(store->connectOfficialBackend());
  EXPECT_TRUE(backend.requests().empty());

  // Without a hosted endpoint the call is refused outright.
  officialEndpoint.reset();
  auto unavailable = storeOf("local", integration);
  EXPECT_EQ(failureOf<BackendFailure>(executor, unavailable->connectOfficialBackend())->code(),
            "official_connection_unavailable");
}

// A store bound to the hosted backend for the account signed in, whose
// account creates invitations for this device.
class HostedAccountSwitch : public StorePairing {
 protected:
  HostedAccountSwitch() : integration(std::make_shared<FakeOfficial>()) {
    officialEndpoint = backend.endpoint();
    integration->account = JSONValue::object({{"session", "signedIn"}, {"backendAccountId", binding().accountID}});
    integration->invitation = PairingInvitation{backend.endpoint(), kChallenge, kCode};
  }
  std::unique_ptr<NativeStore> connectedStore() {
    saveBinding();
    saveCredential();
    auto store = storeOf("direct", integration);
    store->onDeviceCall = deviceCalls;
    run(store->connectSavedBackend(true));
    EXPECT_TRUE(*store->isConnected) << store->error()->value_or("");
    return store;
  }
  // Another account signs in, which the hosted backend now serves.
  void anotherAccountSignsIn(NativeStore& store) {
    fake::FakeAccount other = backend.account();
    other.accountId = "acct_other";
    backend.setAccount(other);
    backend.clearRequests();
    integration->publish(JSONValue::object({{"session", "signedIn"}, {"backendAccountId", "acct_other"}}));
    EXPECT_TRUE(store.officialAccountSwitchTask);
    // A second snapshot meanwhile is published but switches nothing more.
    integration->publish(
        JSONValue::object({{"session", "signedIn"}, {"backendAccountId", "acct_other"}, {"plan", "plus"}}));
    ASSERT_TRUE(executor.runUntil(
        [&] { return !store.officialAccountSwitchTask || store.officialAccountSwitchTask->isDone(); }));
    settle();
  }
  std::vector<std::string> revoked() const {
    std::vector<std::string> devices;
    for (const auto& request : backend.requests()) {
      if (request.route == "v1/devices/revoke") devices.push_back(parseJSON(request.body).text("deviceId", ""));
    }
    return devices;
  }
  std::optional<BackendBinding> savedBinding() const {
    if (!std::filesystem::exists(bindingPath())) return std::nullopt;
    return BackendBinding::fromJSON(parseJSON(readFile(bindingPath())));
  }

  std::shared_ptr<FakeOfficial> integration;
};

TEST_F(HostedAccountSwitch, TheOldBindingGoesAndTheNewAccountPairsAndConnects) {
  const BackendBinding old = binding();
  // The old account still knows this device, and withdraws it.
  backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) {
    plane.devices.push_back(JSONValue::object({{"deviceId", old.deviceID},
                                               {"platform", "macos"},
                                               {"label", "Studio"},
                                               {"createdAt", 1767225600000},
                                               {"expiresAt", 4102444800000},
                                               {"revoked", false}}));
  });
  integration->approve = [this](const std::string& requestId) {
    backend.withControl([&](fake::FakeControlPlane& plane, fake::FakeAccount&) { plane.approve(requestId); });
  };
  auto store = connectedStore();
  anotherAccountSignsIn(*store);

  EXPECT_FALSE(store->officialAccountSwitchTask);
  ASSERT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_FALSE(store->error()->has_value()) << **store->error();
  EXPECT_EQ(revoked(), std::vector<std::string>{old.deviceID});
  EXPECT_EQ(std::count(integration->calls.begin(), integration->calls.end(), "challenge"), 1);
  EXPECT_EQ(store->backendSession->binding().accountID, "acct_other");
  ASSERT_TRUE(savedBinding());
  EXPECT_EQ(savedBinding()->accountID, "acct_other");
  EXPECT_EQ(records("official.account_switch").size(), 1u);
  EXPECT_TRUE(records("official.account_switch_failed").empty());
  EXPECT_EQ(store->snapshot->find("cloud")->text("plan", ""), "plus");
  // The old binding's session token is gone from the vault.
  EXPECT_FALSE(runToEnd(executor, vault()->session(old)));
}

// The new account's pairing is not approved in time: the switch shows its
// failure, the old binding stays discarded (even though its device could not
// be revoked), and the request stays journaled for the next connect, which
// resumes it.
TEST_F(HostedAccountSwitch, AFailedSwitchIsShownAndTheNextConnectResumesIt) {
  auto store = connectedStore();
  anotherAccountSignsIn(*store);

  EXPECT_FALSE(store->officialAccountSwitchTask);
  EXPECT_FALSE(*store->isConnected);
  EXPECT_FALSE(*store->connectionBusy);
  EXPECT_TRUE(*store->connectionRequired);
  EXPECT_FALSE(savedBinding());
  EXPECT_EQ(revoked().size(), 1u) << "tried, refused by the old account";
  ASSERT_TRUE(store->pendingPairing->has_value());
  const std::vector<std::string> recorded = failures();
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(recorded[recorded.size() - 2], "official_pairing_pending/connect_official_backend");
  EXPECT_EQ(recorded.back(), "official_pairing_pending/reconcile_official_account");
  const std::vector<JSONValue> switchFailed = records("official.account_switch_failed");
  ASSERT_EQ(switchFailed.size(), 1u);
  EXPECT_EQ(switchFailed[0].text("levelLabel", ""), "warn");
  EXPECT_TRUE(store->error()->has_value());

  const std::string requestId = (*store->pendingPairing)->requestId;
  approve();
  EXPECT_EQ(parseJSON(invoke(*store, "cloud.connect")).text("backendAccountId", ""), "acct_other");
  ASSERT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_EQ(std::count(integration->calls.begin(), integration->calls.end(), "challenge"), 1);
  EXPECT_EQ(integration->calls.back(), "approve " + requestId);
  EXPECT_EQ(store->backendSession->binding().accountID, "acct_other");
  EXPECT_FALSE(store->pendingPairing->has_value());
}

TEST_F(StorePairing, AnInvitationForAnotherEndpointIsRefused) {
  officialEndpoint = "https://cloud.example/";
  auto integration = std::make_shared<FakeOfficial>();
  integration->invitation = PairingInvitation{backend.endpoint(), kChallenge, kCode};
  auto store = storeOf("local", integration);
  EXPECT_EQ(failureOf<BackendFailure>(executor, store->connectOfficialBackend())->code(), "binding_mismatch");
  EXPECT_FALSE(store->pendingPairing->has_value());
  EXPECT_FALSE(*store->connectionBusy);
  EXPECT_TRUE(backend.requests().empty());
}

// --- Connection value, empty profile, close ---

TEST_F(StorePairing, TheConnectionIsKeptUntilTheBindingCloses) {
  auto store = storeOf("local");
  NativeBackendConnection* first = &store->connectionManager();
  EXPECT_EQ(&store->connectionManager(), first);
  EXPECT_EQ(first->localRoot(), profile.path() / "native-client");

  store->profileImporter = helpers.importer;
  store->inactiveProfile.set(BackendProfileStatus{});
  store->zipProfileImport.set(true);
  store->memorySessionID.set("session");
  store->connectionDidClose();
  EXPECT_EQ(store->backendConnection, nullptr);
  EXPECT_EQ(store->profileImporter, nullptr);
  EXPECT_EQ(*helpers.log, std::vector<std::string>{"importer.stop"});
  EXPECT_FALSE(store->inactiveProfile->has_value());
  EXPECT_FALSE(*store->zipProfileImport);
  EXPECT_FALSE(store->memorySessionID->has_value());
  EXPECT_TRUE(*store->connectionRequired);
  EXPECT_EQ(*store->status, "还没有连接");
  // A new value over the same vault items.
  saveCredential();
  EXPECT_TRUE(runToEnd(executor, store->connectionManager().vault()->connectionCredential()));

  // A bad keychain service caches nothing.
  keychainService = "";
  auto refused = makeStore();
  EXPECT_THROW(refused->connectionManager(), BackendFailure);
  EXPECT_EQ(refused->backendConnection, nullptr);
}

TEST_F(StorePairing, AnEmptyProfileIsPreparedForAPairedBackend) {
  saveCredential();
  fake::FakeAccount account = backend.account();
  account.active = false;
  account.inactiveCapabilities = {"profile.prepare"};
  account.profile = JSONValue::object({{"state", "uninitialized"},
                                       {"migrationId", nullptr},
                                       {"activeGeneration", nullptr},
                                       {"targetGeneration", nullptr},
                                       {"sourceFingerprint", nullptr},
                                       {"nextIndex", 0}});
  backend.setAccount(account);
  auto store = storeOf("local");

  // Nothing waits for a profile yet: nothing happens.
  run(store->initializeEmptyBackendProfile());
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_FALSE(*store->firstRunConnectionFlow);

  run(store->connectSavedBackend(true));
  ASSERT_TRUE(store->inactiveProfile->has_value());
  runWithTime(executor, store->initializeEmptyBackendProfile());
  EXPECT_TRUE(*store->isConnected) << store->error()->value_or("");
  EXPECT_FALSE(store->inactiveProfile->has_value());
  EXPECT_FALSE(*store->connectionBusy);
}

TEST_F(StorePairing, AFailedPreparationCanBeOfferedAgain) {
  saveCredential();
  std::filesystem::create_directories(profile.path() / "native-client");
  writeFile(bindingPath(), writeJSON(binding().json()));
  auto store = storeOf("local");
  store->inactiveProfile.set(BackendProfileStatus{});
  run(store->initializeEmptyBackendProfile());
  EXPECT_EQ(failures().back(), "business_binding_already_exists/initialize_empty_backend_profile");
  EXPECT_TRUE(store->inactiveProfile->has_value());
  EXPECT_TRUE(*store->firstRunConnectionFlow);
  EXPECT_FALSE(*store->connectionBusy);
}

}  // namespace
}  // namespace kw::testing
