// A separate program for the keyring tests: journals chats in the vault of a
// profile and exits, or lists the pending chats of that profile, so that a
// test can show that the journal outlives the process that wrote it.
//
//   kw_vault_journal_probe journal ID...   saves one chat per id
//   kw_vault_journal_probe list            prints the pending ids, one a line

#include <cstdlib>
#include <iostream>
#include <string>

#include "backend/vault/KeychainBackendStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

int main(int argc, char** argv) {
  if (!std::getenv("KW_PRIVATE_KEYRING") || argc < 2) {
    std::cerr << "usage (inside tests/with-private-keyring): kw_vault_journal_probe journal ID... | list\n";
    return 2;
  }
  using namespace kw;
  auto vault = KeychainBackendStore::make("Kelwick", "probe", std::make_shared<platform::SecretServiceItemStore>());
  BackendBinding binding{"https://backend.example/base", "srv", "acct", "dev", "gen1"};
  ManualExecutor executor;
  auto run = [&](auto task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntil([&] { return handle.isDone(); });
    return handle;
  };
  try {
    std::string mode = argv[1];
    if (mode == "journal") {
      for (int i = 2; i < argc; ++i) {
        run(vault->save(PendingChat{binding, argv[i], std::string("message ") + argv[i], std::nullopt, std::nullopt}))
            .get();
      }
      return 0;
    }
    if (mode == "list") {
      for (const auto& chat : run(vault->pending(binding)).get()) std::cout << chat.operationId << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_vault_journal_probe: " << e.what() << "\n";
    return 1;
  }
  return 2;
}
