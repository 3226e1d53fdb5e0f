#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

#include <benchmark/benchmark.h>

#include "character/behaviour/PetBodyRules.h"

// Counts heap allocations so the evaluation benchmark can show that a
// compiled formula is evaluated without any.
namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free on purpose; the compiler cannot see
// that every delete here frees memory from the replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kw {
namespace {

std::string shippedRules() {
  std::ifstream in(std::string(KW_RESOURCES_DIR) + "/pet-body/pet-body.json", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void BM_LoadShippedRules(benchmark::State& state) {
  const std::string bytes = shippedRules();
  for (auto _ : state) {
    auto rules = PetBodyRules::loadData(bytes);
    benchmark::DoNotOptimize(rules.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadShippedRules)->Unit(benchmark::kMillisecond);

// A typical action channel: an envelope-shaped pulse with a condition.
void BM_EvaluateCompiledExpression(benchmark::State& state) {
  const PetBodyExpression expression("t < d ? 6 * s * bell(t, d) * (1 - seg(t, d * 0.6, d)) + 2 * sin(2 * PI * u) : 0");
  double t = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(expression.evaluate(t, 1.2, 1, 0.5));
    t += 0.0167;
    if (t > 1.2) t = 0;
  }
  state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_EvaluateCompiledExpression);

// One action's channels evaluated in their compiled form into the action
// layer's slots, as a frame does.
void BM_EvaluateActionChannels(benchmark::State& state) {
  auto rules = PetBodyRules::loadData(shippedRules());
  const PetCompiledAction& action = rules->actions.at("giggle").compiled;
  std::vector<double> layer(rules->slots.channels->size(), 0.0);
  double t = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    const PetExpressionFrame frame = PetExpressionFrame::of(action, t, 1.2, 1);
    frame.channels([&](PetSlot slot, double value) { layer[slot] += value; });
    benchmark::DoNotOptimize(layer.data());
    t += 0.0167;
    if (t > 1.2) t = 0;
  }
  state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_EvaluateActionChannels);

}  // namespace
}  // namespace kw
