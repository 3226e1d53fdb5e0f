// Costs of the async runtime's common steps: spawning a task, awaiting a child
// task that completes without suspending, a suspension and resumption through
// the executor, a one-shot result delivered from another thread, and a post
// to a serial queue (what every log write pays on the caller's side).
#include <atomic>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/SerialQueue.h"

namespace {

kw::Task<int> leaf(int v) { co_return v + 1; }

kw::Task<int> chain(int depth) {
  int sum = 0;
  for (int i = 0; i < depth; ++i) {
    auto child = leaf(i);
    sum += co_await child;
  }
  co_return sum;
}

kw::Task<void> yields(int count) {
  for (int i = 0; i < count; ++i) co_await kw::sleep(kw::Clock::Duration::zero());
}

void BM_SpawnAndRun(benchmark::State& state) {
  kw::ManualExecutor executor;
  for (auto _ : state) {
    auto handle = kw::spawn(executor, leaf(1));
    executor.runUntilIdle();
    benchmark::DoNotOptimize(handle.get());
  }
}
BENCHMARK(BM_SpawnAndRun);

void BM_AwaitCompletedChild(benchmark::State& state) {
  kw::ManualExecutor executor;
  constexpr int kDepth = 1000;
  for (auto _ : state) {
    auto handle = kw::spawn(executor, chain(kDepth));
    executor.runUntilIdle();
    benchmark::DoNotOptimize(handle.get());
  }
  state.SetItemsProcessed(state.iterations() * kDepth);
}
BENCHMARK(BM_AwaitCompletedChild);

void BM_SuspendAndResume(benchmark::State& state) {
  kw::ManualExecutor executor;
  constexpr int kYields = 1000;
  for (auto _ : state) {
    auto handle = kw::spawn(executor, yields(kYields));
    executor.runUntilIdle();
  }
  state.SetItemsProcessed(state.iterations() * kYields);
}
BENCHMARK(BM_SuspendAndResume);

void BM_OneShotResultAcrossThreads(benchmark::State& state) {
  kw::ManualExecutor executor;
  kw::SerialQueue worker("bench.worker");
  for (auto _ : state) {
    auto box = std::make_shared<kw::NativeAsyncResult<int>>();
    auto wait = [](std::shared_ptr<kw::NativeAsyncResult<int>> result) -> kw::Task<int> {
      auto waiting = result->wait();
      co_return co_await waiting;
    };
    auto handle = kw::spawn(executor, wait(box));
    worker.post([box] { box->finish(7); });
    executor.runUntil([&] { return handle.isDone(); });
    benchmark::DoNotOptimize(handle.get());
  }
}
BENCHMARK(BM_OneShotResultAcrossThreads)->UseRealTime();

void BM_SerialQueuePost(benchmark::State& state) {
  kw::SerialQueue queue("bench.serial");
  std::atomic<long> ran{0};
  for (auto _ : state) queue.post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
  queue.drain();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialQueuePost);

}  // namespace
