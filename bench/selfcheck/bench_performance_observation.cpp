// Measuring one sample of the performance observation: the listing of this
// process's tree and one /proc read per process, as the sampling task takes
// it on the main thread every 100 ms.
//   BM_ObservationSample             without helpers: the tree is this
//                                    process alone, as in a run on the demo;
//   BM_ObservationSampleWithHelpers  with three helpers running under their
//                                    guardians, each helper with a child in
//                                    its group ("processes" counts the
//                                    processes a sample reads).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "selfcheck/NativePerformanceObservation.h"
#include "services/SharedEngineProcess.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSONValue.h"
#include "tests/guardian/ChildProcess.h"

namespace {

void BM_ObservationSample(benchmark::State& state) {
  kw::ManualExecutor executor;
  kw::NativePerformanceObservation observation(executor, kw::NativeProcessTree::system());
  for (auto _ : state) observation.sample();
  state.counters["missed"] = static_cast<double>(observation.missedSamples());
}
BENCHMARK(BM_ObservationSample)->Unit(benchmark::kMicrosecond);

void BM_ObservationSampleWithHelpers(benchmark::State& state) {
  std::vector<std::shared_ptr<kw::SharedEngineProcess>> helpers;
  for (int i = 0; i < 3; ++i) {
    helpers.push_back(kw::SharedEngineProcess::start(kwtest::guardianPath(), "/", {kwtest::probePath(), "group"}, {},
                                                     kw::SharedEngineProcess::Purpose::ocr));
    // The helper has started its child once it says so.
    kwtest::readLine(helpers.back()->output().get());
  }
  kw::ManualExecutor executor;
  kw::NativePerformanceObservation observation(executor, kw::NativeProcessTree::system());
  for (auto _ : state) observation.sample();
  const kw::JSONValue::Object metrics = observation.finish();
  state.counters["missed"] = static_cast<double>(observation.missedSamples());
  const auto owned = metrics.find("sampledOwnedProcessCount");
  if (owned != metrics.end()) state.counters["processes"] = owned->second.number().value_or(0);
  for (const auto& helper : helpers) helper->terminate();
}
BENCHMARK(BM_ObservationSampleWithHelpers)->Unit(benchmark::kMicrosecond);

}  // namespace
