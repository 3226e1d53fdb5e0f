#include <sstream>
#include <string>

#include "backend/transport/ConnectionSession.h"
#include "platform/fake/FakeItemStore.h"
#include "support/base/Digest.h"
#include "support/json/JSONRecordError.h"
#include "tests/backend/failure/BackendFailureTesting.h"
#include "tests/backend/vault/VaultTesting.h"

namespace kw::testing {
namespace {

// A drifting encoding would orphan every stored item: the prefix is pinned.
TEST(VaultNamesTest, AccountPrefixIsPinned) {
  BackendBinding binding{"https://backend.example/base", "srv", "acct", "dev", "gen1"};
  EXPECT_EQ(BackendKeychainItems::prefix(binding), "8a9562ab28eacc82ea4c01c2a9413070f95694642541e00f2528984b84f26a36");
  BackendBinding nextGeneration = binding;
  nextGeneration.generation = "gen2";
  EXPECT_NE(BackendKeychainItems::prefix(nextGeneration), BackendKeychainItems::prefix(binding));
  binding.serverID = "a.b";
  EXPECT_EQ(failureCodeOf([&] { BackendKeychainItems::prefix(binding); }), "invalid_binding");
}

TEST(VaultNamesTest, ServiceAndNamespaceRules) {
  auto store = std::make_shared<platform::FakeItemStore>();
  struct Case {
    std::string service;
    std::string nameSpace;
    std::string expected;
  };
  const Case cases[] = {
      {std::string(200, 's'), "ns", "ok"},
      {std::string(100, 's') + std::string(100, 'a') + "\xC3\xA9", "ns", "invalid_vault_namespace"},  // 201 units
      {"Kelwick:profile", "ns", "ok"},
      {std::string("Kel\0wick", 8), "ns", "invalid_vault_namespace"},
      {"", "ns", "invalid_vault_namespace"},
      {"Kelwick", std::string(128, 'n'), "ok"},
      {"Kelwick", std::string(129, 'n'), "invalid_vault_namespace"},
      {"Kelwick", "", "invalid_vault_namespace"},
      {"Kelwick", "a.b", "invalid_vault_namespace"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureCodeOf([&] { KeychainBackendStore::make(c.service, c.nameSpace, store); }), c.expected)
        << c.service.size() << " " << c.nameSpace;
  }
}

TEST(VaultNamesTest, ProfileNamespaceIsTheLexicallyNormalPath) {
  const std::string plain = KeychainBackendStore::profileNamespace("/home/u/.local/share/Kelwick");
  EXPECT_EQ(plain.size(), 64u);
  EXPECT_EQ(KeychainBackendStore::profileNamespace("/home/u/.local/share/x/../Kelwick"), plain);
  EXPECT_EQ(KeychainBackendStore::profileNamespace("/home/u/./.local/share/Kelwick/"), plain);
  EXPECT_NE(KeychainBackendStore::profileNamespace("/home/u/.local/share/Kelwick2"), plain);
  EXPECT_EQ(plain, sha256Hex("/home/u/.local/share/Kelwick"));
}

TEST(ConnectionRecordsTest, CredentialChecksInOrder) {
  struct Case {
    BackendConnectionCredential credential;
    std::string expected;
  };
  const Case cases[] = {
      {{"http://localhost:8080/base", "s", "a", "d", "t"}, "ok"},
      {{"http://backend.example", "s", "a", "d", "t"}, "invalid_binding"},
      {{"https://backend.example/?q=1", "s", "a", "d", "t"}, "invalid_binding"},
      {{"https://backend.example", "", "a", "d", ""}, "invalid_session"},  // the token is checked first
      {{"https://backend.example", std::string(128, 's'), "a", "d", "t"}, "ok"},
      {{"https://backend.example", std::string(129, 's'), "a", "d", "t"}, "invalid_connection_credential"},
      {{"https://backend.example", "s.1", "a", "d", "t"}, "invalid_connection_credential"},
      {{"https://backend.example", "s", "a b", "d", "t"}, "invalid_connection_credential"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureCodeOf([&] { c.credential.validate(); }), c.expected) << c.credential.endpoint;
  }
  std::ostringstream text;
  text << Case{{"https://backend.example", "srv", "acct", "dev", "secret-token"}, ""}.credential;
  EXPECT_EQ(text.str(), "BackendConnectionCredential(redacted)");
}

TEST(ConnectionRecordsTest, CredentialMatchesSessionsByTheirThreeIds) {
  BackendConnectionCredential credential{"https://backend.example", "srv", "acct", "dev", "t"};
  auto inactive = [](std::string accountId) {
    return ConnectionSession::read(parseJSON(R"({"serverId":"srv","accountId":")" + accountId +
                                             R"(","deviceId":"dev","protocol":{"major":1,"minor":0},)"
                                             R"("capabilities":[],"profile":{"state":"uninitialized",)"
                                             R"("migrationId":null,"activeGeneration":null,"targetGeneration":null,)"
                                             R"("sourceFingerprint":null,"nextIndex":0}})"));
  };
  EXPECT_TRUE(credential.matches(inactive("acct")));
  EXPECT_FALSE(credential.matches(inactive("ACCT")));
}

PendingPairing validPairing() {
  return {"https://backend.example", std::string(22, 'c'), "12345678",          "req", "dev",
          "Büro-Laptop von Zoë",     std::string(43, 'a'), std::string(43, 'b')};
}

TEST(ConnectionRecordsTest, PendingPairingRules) {
  struct Case {
    const char* name;
    std::function<void(PendingPairing&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"valid", [](auto&) {}, "ok"},
      {"challenge of 21", [](auto& p) { p.challengeId = std::string(21, 'c'); }, "invalid_pairing_input"},
      {"challenge of 23", [](auto& p) { p.challengeId = std::string(23, 'c'); }, "invalid_pairing_input"},
      {"code of 7", [](auto& p) { p.code = "1234567"; }, "invalid_pairing_input"},
      {"code of 9", [](auto& p) { p.code = "123456789"; }, "invalid_pairing_input"},
      {"code with a letter", [](auto& p) { p.code = "1234567a"; }, "invalid_pairing_input"},
      {"label with a leading space", [](auto& p) { p.label = " Laptop"; }, "invalid_pairing_input"},
      {"empty label", [](auto& p) { p.label = ""; }, "invalid_pairing_input"},
      {"label of 81", [](auto& p) { p.label = std::string(81, 'l'); }, "invalid_pairing_input"},
      {"label with a tab", [](auto& p) { p.label = "Lap\ttop"; }, "invalid_pairing_input"},
      {"label of 80 with inner spaces", [](auto& p) { p.label = "Zoë " + std::string(76, 'l'); }, "ok"},
      {"claim secret of 42", [](auto& p) { p.claimSecret = std::string(42, 'a'); }, "invalid_pairing_input"},
      {"claim secret of 44", [](auto& p) { p.claimSecret = std::string(44, 'a'); }, "invalid_pairing_input"},
      {"plain http elsewhere", [](auto& p) { p.endpoint = "http://backend.example"; }, "invalid_binding"},
  };
  for (const auto& c : cases) {
    PendingPairing pairing = validPairing();
    c.change(pairing);
    EXPECT_EQ(failureCodeOf([&] { pairing.validate(); }), c.expected) << c.name;
  }
  PendingPairing other = validPairing();
  other.sessionToken = std::string(43, 'z');
  EXPECT_FALSE(other == validPairing());
  std::ostringstream text;
  text << validPairing();
  EXPECT_EQ(text.str(), "PendingPairing(redacted)");
}

TEST(ConnectionRecordsTest, StartedPairingMakesValidIdsAndSecrets) {
  PendingPairing a = PendingPairing::start("https://backend.example", std::string(22, 'c'), "12345678", "Laptop");
  PendingPairing b = PendingPairing::start("https://backend.example", std::string(22, 'c'), "12345678", "Laptop");
  EXPECT_EQ(a.requestId.size(), 36u);
  EXPECT_EQ(a.requestId, [&] {
    std::string lower = a.requestId;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }());
  EXPECT_EQ(a.claimSecret.size(), 43u);
  EXPECT_NE(a.claimSecret, a.sessionToken);
  EXPECT_NE(a.claimSecret, b.claimSecret);
  EXPECT_NE(a.deviceId, b.deviceId);
  // The wire form the backend knows: "macos_" and a lower-case UUID.
  EXPECT_TRUE(a.deviceId.starts_with("macos_")) << a.deviceId;
  EXPECT_EQ(a.deviceId.size(), 42u);
  EXPECT_EQ(a.deviceId.find_first_not_of("0123456789abcdef-", 6), std::string::npos) << a.deviceId;
}

TEST(ConnectionRecordsTest, EmptyProfileTimeZoneAndCredential) {
  BackendConnectionCredential credential{"https://backend.example", "srv", "acct", "dev", "t"};
  struct Case {
    std::string zone;
    std::string expected;
  };
  for (const auto& c : {Case{"UTC", "ok"}, Case{"Europe/Berlin", "ok"}, Case{"", "invalid_profile_request"},
                        Case{"Mars/Olympus", "invalid_profile_request"}}) {
    EXPECT_EQ(failureCodeOf([&] { PendingEmptyProfile::make(credential, "empty_1", c.zone); }), c.expected) << c.zone;
  }
  credential.deviceID = "";
  EXPECT_EQ(failureCodeOf([&] { PendingEmptyProfile::make(credential, "empty_1", "UTC"); }),
            "invalid_connection_credential");
}

TEST(ConnectionRecordsTest, CredentialJSONNeedsEveryKeyAndIgnoresOthers) {
  EXPECT_THROW(BackendConnectionCredential::fromJSON(
                   parseJSON(R"({"endpoint":"https://h","serverID":"s","accountID":"a","deviceID":"d"})")),
               JSONRecordError);
  auto read = BackendConnectionCredential::fromJSON(
      parseJSON(R"({"endpoint":"https://h","serverID":"s.1","accountID":"a","deviceID":"d","token":"t","extra":1})"));
  EXPECT_EQ(failureCodeOf([&] { read.validate(); }), "invalid_connection_credential");
}

}  // namespace
}  // namespace kw::testing
