// The chat journal's listing on a real Secret Service. Run it inside a
// private keyring:
//   tests/with-private-keyring build/bench/backend/vault/bench_vault_pending

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "backend/vault/KeychainBackendStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace {

using namespace kw;

template <class T>
T await(ManualExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  executor.runUntil([&] { return handle.isDone(); });
  return handle.get();
}

// 100 journaled chats of one binding, half of them closed by a final receipt.
void BM_PendingOfHundredChatsHalfClosed(benchmark::State& state) {
  if (!std::getenv("KW_PRIVATE_KEYRING")) {
    state.SkipWithError("run inside tests/with-private-keyring");
    return;
  }
  ManualExecutor executor;
  auto vault = KeychainBackendStore::make("Kelwick", "bench", std::make_shared<platform::SecretServiceItemStore>());
  BackendBinding binding{"https://backend.example/base", "srv", "acct", "dev", "gen1"};
  for (int i = 0; i < 100; ++i) {
    std::string id = "chat-" + std::to_string(1000 + i);
    await(executor, vault->save(PendingChat{binding, id, "message " + id, std::nullopt, std::nullopt}));
    if (i % 2 == 0) {
      await(executor, vault->record(ChatReceipt{id, "gen1", ChatReceipt::Status::completed, std::nullopt, std::nullopt},
                                    binding));
    }
  }
  std::size_t listed = 0;
  for (auto _ : state) listed = await(executor, vault->pending(binding)).size();
  if (listed != 50) state.SkipWithError("the listing did not give the 50 open chats");
  await(executor, vault->clear(binding));
}
BENCHMARK(BM_PendingOfHundredChatsHalfClosed)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
