#include <string>

#include "backend/records/NativeWebhookCredential.h"
#include "platform/fake/FakeItemStore.h"
#include "tests/backend/vault/VaultTesting.h"

namespace kw::testing {
namespace {

using platform::FakeItemStore;

BackendConnectionCredential credential(std::string token = "token-1") {
  return {"https://backend.example/base", "srv", "acct", "dev", std::move(token)};
}

PendingPairing pairing(std::string label = "Kitchen laptop") {
  return {"https://backend.example", "abcdefghijklmnopqrstuv", "12345678",          "req-1", "dev-1",
          std::move(label),          std::string(43, 'c'),     std::string(43, 's')};
}

PendingEmptyProfile emptyProfile(std::string zone = "Europe/Berlin") {
  return {credential(), "empty_1", std::move(zone)};
}

// The three per-profile items differ only in name, record and conflict code;
// each goes through the same table.
struct FixedKind {
  const char* account;
  const char* conflict;
  std::function<Task<void>(KeychainBackendStore&, int)> save;  // payload variant 0 or 1
  std::function<Task<bool>(KeychainBackendStore&, int)> readEquals;
  std::function<Task<void>(KeychainBackendStore&, int)> finish;
};

const FixedKind kinds[] = {
    {"connection", "connection_already_configured",
     [](auto& v, int i) { return v.saveConnectionCredential(credential(i ? "token-2" : "token-1")); },
     [](auto& v, int i) -> Task<bool> {
       auto read = v.connectionCredential();
       auto stored = co_await read;
       co_return stored == credential(i ? "token-2" : "token-1");
     },
     [](auto& v, int i) { return v.removeConnectionCredential(credential(i ? "token-2" : "token-1")); }},
    {"pairing", "pairing_in_progress",
     [](auto& v, int i) { return v.savePendingPairing(pairing(i ? "Other" : "Kitchen laptop")); },
     [](auto& v, int i) -> Task<bool> {
       auto read = v.pendingPairing();
       auto stored = co_await read;
       co_return stored == pairing(i ? "Other" : "Kitchen laptop");
     },
     [](auto& v, int i) { return v.finishPairing(pairing(i ? "Other" : "Kitchen laptop")); }},
    {"empty-profile", "profile_preparation_in_progress",
     [](auto& v, int i) { return v.saveEmptyProfile(emptyProfile(i ? "UTC" : "Europe/Berlin")); },
     [](auto& v, int i) -> Task<bool> {
       auto read = v.pendingEmptyProfile();
       auto stored = co_await read;
       co_return stored == emptyProfile(i ? "UTC" : "Europe/Berlin");
     },
     [](auto& v, int i) { return v.finishEmptyProfile(emptyProfile(i ? "UTC" : "Europe/Berlin")); }},
};

TEST(ConnectionItemsTest, StateTableOfEachPerProfileItem) {
  for (const FixedKind& kind : kinds) {
    struct Row {
      const char* name;
      bool holdsP;
      std::function<Task<void>(KeychainBackendStore&)> call;
      std::string result;
      bool holdsPAfter;
      bool empty;
    };
    const Row rows[] = {
        {"absent: save P", false, [&](auto& v) { return kind.save(v, 0); }, "ok", true, false},
        {"absent: finish P", false, [&](auto& v) { return kind.finish(v, 0); }, "ok", false, true},
        {"holds P: save P", true, [&](auto& v) { return kind.save(v, 0); }, "ok", true, false},
        {"holds P: save Q", true, [&](auto& v) { return kind.save(v, 1); }, kind.conflict, true, false},
        {"holds P: finish P", true, [&](auto& v) { return kind.finish(v, 0); }, "ok", false, true},
        {"holds P: finish Q", true, [&](auto& v) { return kind.finish(v, 1); }, "ok", true, false},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind.account) + ", " + row.name);
      auto s = std::make_shared<FakeItemStore>();
      VaultHarness h(s);
      if (row.holdsP) {
        ASSERT_EQ(h.outcome(kind.save(h.vault(), 0)), "ok");
      }
      int writesBefore = s->writeCount();
      EXPECT_EQ(h.outcome(row.call(h.vault())), row.result);
      EXPECT_EQ(h.await(kind.readEquals(h.vault(), 0)), row.holdsPAfter);
      EXPECT_EQ(s->contents().empty(), row.empty);
      // A save that meets its own payload writes nothing beyond the add that
      // found it; a refused save adds nothing.
      if (row.holdsP && std::string(row.name).find("save") != std::string::npos) {
        EXPECT_EQ(s->writeCount(), writesBefore + 1);
      }
    }
  }
}

TEST(ConnectionItemsTest, SavedCredentialItemHoldsTheEnvelopeAndItsTag) {
  auto s = std::make_shared<FakeItemStore>();
  VaultHarness h(s);
  h.await(h.vault().saveConnectionCredential(credential()));
  auto item = s->get(VaultHarness::service(), "connection");
  ASSERT_TRUE(item);
  JSONValue stored = parseJSON(item->data);
  EXPECT_EQ(stored.find("version")->number(), 1.0);
  EXPECT_EQ(BackendConnectionCredential::fromJSON(*stored.find("credential")), credential());
  EXPECT_EQ(item->tag, BackendKeychainItems::tag(credential().json()));
  EXPECT_EQ(item->label, "Kelwick backend: connection");
}

// Unreadable items and payloads that break their rules are reported, never
// removed or replaced.
TEST(ConnectionItemsTest, UnusableItemsAreReportedAndKept) {
  auto withPayload = [](const char* key, const JSONValue& payload, int version = 1) {
    JSONValue::Object o{{"version", JSONValue(std::int64_t{version})}, {key, payload}};
    return writeJSON(JSONValue(o));
  };
  PendingPairing badCode = pairing();
  badCode.code = "1234567";
  BackendConnectionCredential badId = credential();
  badId.serverID = "a.b";
  struct Case {
    const char* name;
    const char* account;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      // Only the one record version this client writes is read; an older or
      // negative number is as foreign as a newer one.
      {"version 2", "connection", withPayload("credential", credential().json(), 2), "vault_invalid_record"},
      {"version 0", "connection", withPayload("credential", credential().json(), 0), "vault_invalid_record"},
      {"version -1", "connection", withPayload("credential", credential().json(), -1), "vault_invalid_record"},
      {"pairing version 0", "pairing", withPayload("pending", pairing().json(), 0), "vault_invalid_record"},
      {"not an object", "connection", "42", "vault_invalid_record"},
      {"missing token", "connection",
       R"({"version":1,"credential":{"endpoint":"https://h","serverID":"s","accountID":"a","deviceID":"d"}})",
       "vault_invalid_record"},
      {"credential that breaks its rule", "connection", withPayload("credential", badId.json()),
       "invalid_connection_credential"},
      {"pairing code no longer valid", "pairing", withPayload("pending", badCode.json()), "invalid_pairing_input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<FakeItemStore>();
    VaultHarness h(s);
    s->put(VaultHarness::service(), {c.account, c.data, std::nullopt, "label"});
    std::string account = c.account;
    if (account == "connection") {
      EXPECT_EQ(h.outcome(h.vault().connectionCredential()), c.expected);
      EXPECT_EQ(h.outcome(h.vault().saveConnectionCredential(credential("other"))), c.expected);
      EXPECT_EQ(h.outcome(h.vault().removeConnectionCredential(credential())), c.expected);
    } else {
      EXPECT_EQ(h.outcome(h.vault().pendingPairing()), c.expected);
      EXPECT_EQ(h.outcome(h.vault().finishPairing(pairing())), c.expected);
    }
    EXPECT_EQ(s->get(VaultHarness::service(), c.account)->data, c.data);
  }
}

TEST(ConnectionItemsTest, SizeLimitIsOneMebibyte) {
  // Exactly 1 MiB of valid JSON is read; one byte more is refused unparsed.
  std::string record =
      writeJSON(JSONValue(JSONValue::Object{{"version", JSONValue(std::int64_t{1})}, {"pending", pairing().json()}}));
  std::string padded = record.substr(0, record.size() - 1) + std::string(1048576 - record.size(), ' ') + "}";
  ASSERT_EQ(padded.size(), 1048576u);
  for (auto [data, expected] : {std::pair(padded, "ok"), std::pair(padded + " ", "vault_invalid_record")}) {
    auto s = std::make_shared<FakeItemStore>();
    VaultHarness h(s);
    s->put(VaultHarness::service(), {"pairing", data, std::nullopt, "label"});
    EXPECT_EQ(h.outcome(h.vault().pendingPairing()), expected) << data.size();
  }
}

TEST(ConnectionItemsTest, ChecksBeforeASaveRunBeforeAnyKeychainCall) {
  auto s = std::make_shared<FakeItemStore>();
  VaultHarness h(s);
  EXPECT_EQ(h.outcome(h.vault().saveEmptyProfile(emptyProfile("Mars/Olympus"))), "invalid_profile_request");
  EXPECT_EQ(h.outcome(h.vault().saveConnectionCredential(credential(""))), "invalid_session");
  EXPECT_EQ(h.outcome(h.vault().savePendingPairing(pairing(" leading space"))), "invalid_pairing_input");
  EXPECT_EQ(h.outcome(h.vault().saveSession(bindingFor("g"), "has space")), "invalid_session");
  EXPECT_TRUE(s->calls().empty());
}

// After a stop between saving the credential and finishing the pairing, the
// repeated steps succeed and leave the credential alone.
TEST(ConnectionItemsTest, PairingCompletionResumesAfterAStop) {
  auto s = std::make_shared<FakeItemStore>();
  VaultHarness h(s);
  h.await(h.vault().savePendingPairing(pairing()));
  h.await(h.vault().saveConnectionCredential(credential()));
  h.reopen();
  EXPECT_EQ(h.outcome(h.vault().saveConnectionCredential(credential())), "ok");
  auto stored = h.await(h.vault().pendingPairing());
  ASSERT_TRUE(stored);
  h.await(h.vault().finishPairing(*stored));
  EXPECT_EQ(h.await(h.vault().pendingPairing()), std::nullopt);
  EXPECT_EQ(h.await(h.vault().connectionCredential()), credential());
}

class BindingSecretsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeItemStore> store = std::make_shared<FakeItemStore>();
  VaultHarness harness{store};
  KeychainBackendStore& vault = harness.vault();
  BackendBinding binding = bindingFor("gen1");
  std::string account(const char* kind) { return BackendKeychainItems::prefix(binding) + kind; }
};

TEST_F(BindingSecretsTest, HookTokenIsMadeOnceAndReplacedOnlyByRotation) {
  std::string first = harness.await(vault.localHookToken(binding, false));
  EXPECT_EQ(first.size(), 43u);
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(harness.await(vault.localHookToken(binding, false)), first);
  std::string rotated = harness.await(vault.localHookToken(binding, true));
  EXPECT_NE(rotated, first);
  EXPECT_EQ(harness.await(vault.localHookToken(binding, false)), rotated);
  // A rotation on an empty vault makes the first token.
  EXPECT_EQ(harness.await(vault.localHookToken(bindingFor("gen2"), true)).size(), 43u);
}

TEST_F(BindingSecretsTest, BrokenHookTokenFailsUntilRotated) {
  auto record = [&](const BackendBinding& b, const std::string& token) {
    return writeJSON(JSONValue(JSONValue::Object{
        {"version", JSONValue(std::int64_t{1})}, {"binding", b.json()}, {"token", JSONValue(token)}}));
  };
  const std::string broken[] = {record(binding, std::string(42, 'a')), record(binding, std::string(42, 'a') + "+"),
                                record(bindingFor("gen1", "other"), std::string(43, 'a')), "{"};
  for (const auto& data : broken) {
    store->put(VaultHarness::service(), {account(":local-hook-token"), data, std::nullopt, "label"});
    EXPECT_EQ(harness.outcome(vault.localHookToken(binding, false)), "vault_invalid_record");
    EXPECT_EQ(store->get(VaultHarness::service(), account(":local-hook-token"))->data, data);
    std::string fresh = harness.await(vault.localHookToken(binding, true));
    EXPECT_EQ(harness.await(vault.localHookToken(binding, false)), fresh);
  }
}

// A store that keeps reporting a duplicate that no read can see must not
// keep a thread spinning: a few rounds, then the store is reported failing.
TEST_F(BindingSecretsTest, PhantomDuplicateEndsTheFirstTokenRequest) {
  store->phantomDuplicate(FakeItemStore::accountEndingWith(":local-hook-token"), 1000);
  BackendFailure failure = harness.failure(vault.localHookToken(binding, false));
  EXPECT_EQ(failure.code(), "vault_access_failed");
  EXPECT_EQ(failure.osStatus(), std::nullopt);
  int adds = 0;
  for (const auto& [call, acct] : store->calls()) adds += call == FakeItemStore::Call::add;
  EXPECT_EQ(adds, BackendKeychainItems::hookTokenAttempts);
}

TEST_F(BindingSecretsTest, SessionAndWebhookCredentialLastSaveWins) {
  EXPECT_EQ(harness.await(vault.session(binding)), std::nullopt);
  harness.await(vault.saveSession(binding, "first"));
  harness.await(vault.saveSession(binding, "second"));
  EXPECT_EQ(harness.await(vault.session(binding)), "second");
  EXPECT_EQ(harness.await(vault.session(bindingFor("gen2"))), std::nullopt);  // another generation, another item
  harness.await(vault.removeSession(binding));
  EXPECT_EQ(harness.outcome(vault.removeSession(binding)), "ok");
  EXPECT_EQ(harness.await(vault.session(binding)), std::nullopt);

  auto hook = [](std::string bearer) {
    return NativeWebhookCredential{"conn-1", "https://hooks.example/in", "generic", "agent", std::move(bearer), ""};
  };
  EXPECT_EQ(harness.outcome(vault.saveLocalWebhookCredential(binding, std::nullopt)), "ok");
  harness.await(vault.saveLocalWebhookCredential(binding, hook("b1")));
  harness.await(vault.saveLocalWebhookCredential(binding, hook("b2")));
  EXPECT_EQ(harness.await(vault.localWebhookCredential(binding)), hook("b2"));
  harness.await(vault.saveLocalWebhookCredential(binding, std::nullopt));
  EXPECT_EQ(harness.await(vault.localWebhookCredential(binding)), std::nullopt);
  EXPECT_EQ(harness.outcome(vault.saveLocalWebhookCredential(binding, hook("bad\nheader"))),
            "invalid_webhook_connection");
}

TEST_F(BindingSecretsTest, UnreadableSessionIsReplacedBySave) {
  store->put(VaultHarness::service(), {account(":session"), "garbage", std::nullopt, "label"});
  EXPECT_EQ(harness.outcome(vault.session(binding)), "vault_invalid_record");
  harness.await(vault.saveSession(binding, "fresh"));
  EXPECT_EQ(harness.await(vault.session(binding)), "fresh");
}

TEST_F(BindingSecretsTest, InvalidBindingTouchesNoItem) {
  BackendBinding bad = bindingFor("gen1", "");
  EXPECT_EQ(harness.outcome(vault.localHookToken(bad, false)), "invalid_binding");
  EXPECT_EQ(harness.outcome(vault.localWebhookCredential(bad)), "invalid_binding");
  EXPECT_EQ(harness.outcome(vault.saveLocalWebhookCredential(bad, std::nullopt)), "invalid_binding");
  EXPECT_EQ(harness.outcome(vault.saveSession(bad, "t")), "invalid_binding");
  EXPECT_EQ(harness.outcome(vault.session(bad)), "invalid_binding");
  EXPECT_EQ(harness.outcome(vault.removeSession(bad)), "invalid_binding");
  EXPECT_EQ(harness.outcome(vault.clear(bad)), "invalid_binding");
  EXPECT_TRUE(store->calls().empty());
}

// clear(binding:) removes the binding's items in listing order and stops at
// the first failing delete; the per-profile items and other bindings stay.
TEST_F(BindingSecretsTest, ClearStopsAtItsThirdDelete) {
  BackendBinding other = bindingFor("gen2");
  harness.await(vault.saveConnectionCredential(credential()));
  harness.await(vault.saveSession(binding, "t"));
  harness.await(vault.localHookToken(binding, false));
  harness.await(vault.save(chatFor(binding, "op1")));
  harness.await(vault.recordWelcomeDisplayed(binding, "w1"));
  harness.await(vault.saveSession(other, "t"));
  auto accountsOf = [&](const BackendBinding& b) {
    return vault.items().accounts(BackendKeychainItems::prefix(b) + ":");
  };
  std::vector<std::string> listed = accountsOf(binding);
  ASSERT_EQ(listed.size(), 4u);

  store->fail(FakeItemStore::Call::remove, -25293, FakeItemStore::account(listed[2]));
  BackendFailure failure = harness.failure(vault.clear(binding));
  EXPECT_EQ(failure.code(), "vault_access_failed");
  EXPECT_EQ(failure.osStatus(), -25293);
  EXPECT_EQ(accountsOf(binding), (std::vector<std::string>{listed[2], listed[3]}));

  harness.await(vault.clear(binding));
  EXPECT_TRUE(accountsOf(binding).empty());
  EXPECT_EQ(accountsOf(other).size(), 1u);
  EXPECT_EQ(harness.await(vault.connectionCredential()), credential());
}

TEST_F(BindingSecretsTest, StoreStatusesBecomeAccessFailures) {
  store->fail(FakeItemStore::Call::read, -25308);
  BackendFailure failure = harness.failure(vault.session(binding));
  EXPECT_EQ(failure.code(), "vault_access_failed");
  EXPECT_EQ(failure.osStatus(), -25308);
  EXPECT_FALSE(failure.outcomeUnknown());
  // An item without an account name spoils a listing.
  store->put(VaultHarness::service(), {std::nullopt, "x", std::nullopt, "label"});
  EXPECT_EQ(harness.outcome(vault.pending(binding)), "vault_invalid_record");
}

}  // namespace
}  // namespace kw::testing
