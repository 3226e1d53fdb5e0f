// A separate program for the backend check's crash tests: over the vault on
// the Secret Service it starts the onboarding backend check of a binding, so
// that a test can kill it between two steps and look at what survives.
//
//   kw_onboarding_check_probe ENDPOINT TOKEN SERVER ACCOUNT DEVICE GENERATION REVISION [pause-after-save]
//
// With pause-after-save it prints "saved ID" once the check's record is in
// the journal and then waits, before the command is sent, until it is
// killed. Otherwise it runs the check and prints the view's revision.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "backend/session/NativeBackendSession.h"
#include "backend/vault/KeychainBackendStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace {

using namespace kw;

// The vault's journal, stopping for good right after a check was saved.
class PausingJournal final : public OnboardingReceiptJournal {
 public:
  explicit PausingJournal(std::shared_ptr<KeychainBackendStore> vault) : vault_(std::move(vault)) {}

  Task<void> saveBackendCheck(PendingBackendCheck check) override {
    auto save = vault_->saveBackendCheck(check);
    co_await save;
    std::cout << "saved " << check.operationId << std::endl;
    for (;;) ::pause();  // until killed
  }
  Task<std::optional<PendingBackendCheck>> pendingBackendCheck(BackendBinding binding) override {
    return vault_->pendingBackendCheck(std::move(binding));
  }
  Task<void> finishBackendCheck(PendingBackendCheck check) override {
    return vault_->finishBackendCheck(std::move(check));
  }
  Task<bool> welcomeWasDisplayed(BackendBinding binding, std::string welcomeId) override {
    return vault_->welcomeWasDisplayed(std::move(binding), std::move(welcomeId));
  }
  Task<void> recordWelcomeDisplayed(BackendBinding binding, std::string welcomeId) override {
    return vault_->recordWelcomeDisplayed(std::move(binding), std::move(welcomeId));
  }

 private:
  std::shared_ptr<KeychainBackendStore> vault_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("KW_PRIVATE_KEYRING") || argc < 8) {
    std::cerr << "usage (inside tests/with-private-keyring): kw_onboarding_check_probe ENDPOINT TOKEN SERVER ACCOUNT "
                 "DEVICE GENERATION REVISION [pause-after-save]\n";
    return 2;
  }
  try {
    auto vault = KeychainBackendStore::make("Kelwick", "crash", std::make_shared<platform::SecretServiceItemStore>());
    std::shared_ptr<OnboardingReceiptJournal> journal = vault;
    if (argc > 8 && std::string(argv[8]) == "pause-after-save") journal = std::make_shared<PausingJournal>(vault);
    BackendBinding binding = BackendBinding::make(argv[1], argv[3], argv[4], argv[5], argv[6]);
    auto client = BackendClient::make(binding, argv[2], nullptr, {}, "en-US", nullptr);
    NativeBackendSession session(client, {}, journal, nullptr);
    ManualExecutor executor;
    auto handle = spawn(executor, session.checkBackend(std::stoll(argv[7])));
    executor.runUntil([&] { return handle.isDone(); });
    std::cout << "revision " << handle.get().revision << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kw_onboarding_check_probe: " << e.what() << "\n";
    return 1;
  }
}
