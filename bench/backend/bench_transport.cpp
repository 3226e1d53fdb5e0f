// The backend transport against the loopback fake backend: one small GET
// round trip, and one 1 MiB answer read and decoded. "mainThreadUs" is the
// CPU time the awaiting executor's thread spent per request (the target is
// under 100 us for a small request); the wall time includes the loopback
// server and the I/O thread.

#include <time.h>

#include <benchmark/benchmark.h>

#include "backend/transport/BackendClient.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"

namespace {

using kw::JSONValue;

double threadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Just under 1 MiB of ordinary records, the size of a large domain read.
JSONValue largeAnswer() {
  JSONValue::Array items;
  std::size_t size = 64;  // the envelope and the generation
  for (int i = 0;; ++i) {
    JSONValue item = JSONValue::object({{"id", "matter_" + std::to_string(i)},
                                        {"title", "A day at the desk, part " + std::to_string(i)},
                                        {"minutes", JSONValue(i % 90)},
                                        {"score", JSONValue(0.25 * (i % 7))},
                                        {"tags", JSONValue::array({"focus", "writing"})}});
    size += kw::writeJSON(item).size() + 1;
    if (size > kw::BackendClient::defaultAnswerCap) break;
    items.push_back(std::move(item));
  }
  return JSONValue::object({{"items", JSONValue(std::move(items))}});
}

void run(benchmark::State& state, const std::string& route, kw::fake::FakeAnswer answer) {
  kw::fake::FakeBackend backend;
  backend.setDefault(route, std::move(answer));
  const auto account = backend.account();
  auto binding = kw::BackendBinding::make(backend.endpoint(), account.serverId, account.accountId, account.deviceId,
                                          account.generation);
  auto client = kw::BackendClient::make(binding, account.tokens.front(), nullptr, {}, "en", nullptr);
  kw::ManualExecutor executor;
  double cpu = 0;
  for (auto _ : state) {
    const double before = threadCPUSeconds();
    auto handle = kw::spawn(executor, client->application(route, {}, std::nullopt));
    executor.runUntil([&] { return handle.isDone(); });
    benchmark::DoNotOptimize(handle.get());
    cpu += threadCPUSeconds() - before;
  }
  state.counters["mainThreadUs"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(state.iterations()));
}

void BM_SmallGetRoundTrip(benchmark::State& state) {
  run(state, "v1/settings", kw::fake::FakeAnswer::domain(JSONValue::object({{"theme", "dark"}, {"volume", 0.5}})));
}
BENCHMARK(BM_SmallGetRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OneMiBAnswerReadAndDecoded(benchmark::State& state) {
  run(state, "v1/activity/review", kw::fake::FakeAnswer::domain(largeAnswer()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_OneMiBAnswerReadAndDecoded)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
