#include <cstdlib>
#include <string>

#include "platform/linux/SecretServiceItemStore.h"
#include "tests/backend/vault/VaultTesting.h"
#include "tests/platform/KeyringTesting.h"

// The vault on a real Secret Service: these run only inside
// tests/with-private-keyring (CTest starts them so), in a keyring of their
// own that no user owns.

namespace kw::testing {
namespace {

class KeyringVaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(insidePrivateKeyring()) << kOutsidePrivateKeyring;
    harness = std::make_unique<VaultHarness>(std::make_shared<platform::SecretServiceItemStore>());
  }
  KeychainBackendStore& vault() { return harness->vault(); }

  std::unique_ptr<VaultHarness> harness;
  BackendBinding binding = bindingFor("gen1");
  BackendConnectionCredential credential{"https://backend.example/base", "srv", "acct", "dev", "s3cret-bearer-token"};
};

TEST_F(KeyringVaultTest, SaveReadAndFinishEachKindOfItem) {
  VaultHarness& h = *harness;
  // Per profile.
  h.await(vault().saveConnectionCredential(credential));
  EXPECT_EQ(h.await(vault().connectionCredential()), credential);
  h.await(vault().removeConnectionCredential(credential));
  EXPECT_EQ(h.await(vault().connectionCredential()), std::nullopt);
  PendingPairing pairing{"https://backend.example", std::string(22, 'c'), "12345678", "req", "dev", "Laptop",
                         std::string(43, 'a'),      std::string(43, 'b')};
  h.await(vault().savePendingPairing(pairing));
  EXPECT_EQ(h.outcome(vault().savePendingPairing(pairing)), "ok");
  EXPECT_EQ(h.await(vault().pendingPairing()), pairing);
  h.await(vault().finishPairing(pairing));
  EXPECT_EQ(h.await(vault().pendingPairing()), std::nullopt);
  PendingEmptyProfile empty{credential, "empty_1", "UTC"};
  h.await(vault().saveEmptyProfile(empty));
  EXPECT_EQ(h.await(vault().pendingEmptyProfile()), empty);
  h.await(vault().finishEmptyProfile(empty));
  EXPECT_EQ(h.await(vault().pendingEmptyProfile()), std::nullopt);

  // Per binding.
  h.await(vault().saveSession(binding, "bearer-1"));
  h.await(vault().saveSession(binding, "bearer-2"));
  EXPECT_EQ(h.await(vault().session(binding)), "bearer-2");
  h.await(vault().removeSession(binding));
  EXPECT_EQ(h.await(vault().session(binding)), std::nullopt);
  NativeWebhookCredential hook{"conn-1", "https://hooks.example/in", "generic", "agent", "b", "s"};
  h.await(vault().saveLocalWebhookCredential(binding, hook));
  EXPECT_EQ(h.await(vault().localWebhookCredential(binding)), hook);
  h.await(vault().saveLocalWebhookCredential(binding, std::nullopt));
  EXPECT_EQ(h.await(vault().localWebhookCredential(binding)), std::nullopt);

  // Journals.
  PendingChat chat = chatFor(binding, "op1");
  h.await(vault().save(chat));
  EXPECT_EQ(h.await(vault().pending(binding)), std::vector<PendingChat>{chat});
  h.await(vault().record(receiptFor(binding, "op1", ChatReceipt::Status::completed), binding));
  EXPECT_TRUE(h.await(vault().pending(binding)).empty());
  h.await(vault().forgetCompleted(chat));
  PendingActivityOperation job{binding, "job1", {PaidActivityRequest::RetryBatch{"b1"}}};
  h.await(vault().saveActivityOperation(job));
  EXPECT_EQ(h.await(vault().pendingActivityOperations(binding)), std::vector<PendingActivityOperation>{job});
  h.await(vault().finishActivityOperation(job));
  EXPECT_TRUE(h.await(vault().pendingActivityOperations(binding)).empty());
  PendingBackendCheck check{binding, "check-1", 2};
  h.await(vault().saveBackendCheck(check));
  EXPECT_EQ(h.await(vault().pendingBackendCheck(binding)), check);
  h.await(vault().finishBackendCheck(check));
  EXPECT_EQ(h.await(vault().pendingBackendCheck(binding)), std::nullopt);
  h.await(vault().recordWelcomeDisplayed(binding, "w1"));
  EXPECT_TRUE(h.await(vault().welcomeWasDisplayed(binding, "w1")));
}

// Two first requests race on the keyring: one add wins, and both callers get
// its token.
TEST_F(KeyringVaultTest, TwoConcurrentFirstHookTokenRequestsGetOneToken) {
  for (int round = 0; round < 3; ++round) {
    BackendBinding b = bindingFor("gen" + std::to_string(round + 10));
    auto first = spawn(harness->executor(), vault().localHookToken(b, false));
    auto second = spawn(harness->executor(), vault().localHookToken(b, false));
    ASSERT_TRUE(harness->executor().runUntil([&] { return first.isDone() && second.isDone(); }));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(harness->await(vault().localHookToken(b, false)), first.get());
  }
}

TEST_F(KeyringVaultTest, ClearLeavesOtherBindingsAndTheProfileItems) {
  VaultHarness& h = *harness;
  BackendBinding other = bindingFor("gen2");
  h.await(vault().saveConnectionCredential(credential));
  h.await(vault().savePendingPairing({"https://backend.example", std::string(22, 'c'), "12345678", "req", "dev",
                                      "Laptop", std::string(43, 'a'), std::string(43, 'b')}));
  for (const BackendBinding& b : {binding, other}) {
    h.await(vault().saveSession(b, "bearer"));
    h.await(vault().localHookToken(b, false));
    h.await(vault().save(chatFor(b, "op1")));
  }
  h.await(vault().clear(binding));
  EXPECT_EQ(h.await(vault().session(binding)), std::nullopt);
  EXPECT_TRUE(h.await(vault().pending(binding)).empty());
  EXPECT_EQ(h.await(vault().session(other)), "bearer");
  EXPECT_EQ(h.await(vault().pending(other)).size(), 1u);
  EXPECT_EQ(h.await(vault().connectionCredential()), credential);
  EXPECT_TRUE(h.await(vault().pendingPairing()).has_value());
}

TEST_F(KeyringVaultTest, AJournalOutlivesTheProcessThatWroteIt) {
  const std::string probe = KW_VAULT_PROBE;
  ASSERT_EQ(std::system((probe + " journal c2 c1 c3").c_str()), 0);
  EXPECT_EQ(commandOutput(probe + " list"), "c1\nc2\nc3\n");
}

TEST_F(KeyringVaultTest, KeyringManagerShowsTheItemsWithoutSecrets) {
  VaultHarness& h = *harness;
  h.await(vault().saveConnectionCredential(credential));
  std::string hookToken = h.await(vault().localHookToken(binding, false));
  std::string shown = commandOutput("secret-tool search --all service " + VaultHarness::service() + " 2>&1");
  EXPECT_NE(shown.find("label = Kelwick backend: connection"), std::string::npos) << shown;
  EXPECT_NE(shown.find("label = Kelwick backend: local hook token"), std::string::npos) << shown;
  EXPECT_NE(shown.find("attribute.account = connection"), std::string::npos) << shown;
  EXPECT_NE(shown.find("attribute.account = " + BackendKeychainItems::prefix(binding) + ":local-hook-token"),
            std::string::npos);
  // The secrets appear in the values only, never in a label or attribute.
  std::size_t at = 0;
  int lines = 0;
  while ((at = shown.find('\n', at)) != std::string::npos) {
    std::size_t start = at + 1;
    std::size_t end = shown.find('\n', start);
    std::string line = shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.starts_with("label") || line.starts_with("attribute")) {
      ++lines;
      EXPECT_EQ(line.find(credential.token), std::string::npos) << line;
      EXPECT_EQ(line.find(hookToken), std::string::npos) << line;
    }
    at = start;
  }
  EXPECT_GE(lines, 8);
}

}  // namespace
}  // namespace kw::testing
