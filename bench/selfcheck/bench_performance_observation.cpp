// Measuring one sample of the performance observation: the listing of this
// process's tree and one /proc read per process, as the sampling task takes
// it on the main thread every 100 ms. Without helpers the tree is this
// process alone, as in a run on the demo.
#include <benchmark/benchmark.h>

#include "selfcheck/NativePerformanceObservation.h"
#include "support/async/ManualExecutor.h"

namespace {

void BM_ObservationSample(benchmark::State& state) {
  kw::ManualExecutor executor;
  kw::NativePerformanceObservation observation(executor, kw::NativeProcessTree::system());
  for (auto _ : state) observation.sample();
  state.counters["missed"] = static_cast<double>(observation.missedSamples());
}
BENCHMARK(BM_ObservationSample)->Unit(benchmark::kMicrosecond);

}  // namespace
