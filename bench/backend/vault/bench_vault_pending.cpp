// The chat journal's listing on a real Secret Service. Run it inside a
// private keyring:
//   tests/with-private-keyring build/bench/backend/vault/bench_vault_pending

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "backend/vault/KeychainBackendStore.h"
#include "platform/linux/SecretServiceItemStore.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"

namespace {

using namespace kw;

template <class T>
T await(ManualExecutor& executor, Task<T> task) {
  auto handle = spawn(executor, std::move(task));
  // A keychain holding thousands of items can take long over one call.
  executor.runUntil([&] { return handle.isDone(); }, std::chrono::minutes(5));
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

// A thousand chats in a row, each journaled, closed by its final receipt
// and, with the argument 1, forgotten once delivered (as the store does);
// with 0, kept, as the journal did before it forgot anything. Measures
// the listing of open chats a start and each resume make afterwards.
// Counters: the binding's journal items left, and the milliseconds of the
// last chat's journal writes.
void BM_PendingAfterThousandChats(benchmark::State& state) {
  if (!std::getenv("KW_PRIVATE_KEYRING")) {
    state.SkipWithError("run inside tests/with-private-keyring");
    return;
  }
  const bool forget = state.range(0) != 0;
  ManualExecutor executor;
  auto vault = KeychainBackendStore::make("Kelwick", "bench", std::make_shared<platform::SecretServiceItemStore>());
  BackendBinding binding{"https://backend.example/base", "srv", "acct", "dev", forget ? "gen-forget" : "gen-keep"};
  double lastChat = 0;
  for (int i = 0; i < 1000; ++i) {
    const auto started = std::chrono::steady_clock::now();
    PendingChat chat{binding, "chat-" + std::to_string(10000 + i), "message " + std::to_string(i), std::nullopt,
                     std::nullopt};
    await(executor, vault->save(chat));
    await(executor, vault->record(ChatReceipt{chat.operationId, binding.generation, ChatReceipt::Status::completed,
                                              std::nullopt, std::nullopt},
                                  binding));
    if (forget) await(executor, vault->forgetCompleted(chat));
    lastChat = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  }
  std::size_t listed = 1;
  for (auto _ : state) listed = await(executor, vault->pending(binding)).size();
  if (listed != 0) state.SkipWithError("a closed chat was listed as open");
  state.counters["items"] =
      static_cast<double>(vault->items().accounts(BackendKeychainItems::prefix(binding) + ":").size());
  state.counters["last_chat_ms"] = lastChat;
  await(executor, vault->clear(binding));
}
BENCHMARK(BM_PendingAfterThousandChats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
