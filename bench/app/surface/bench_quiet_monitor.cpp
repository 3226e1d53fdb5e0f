// One quiet-monitor sample on the main thread over a desktop of 50 windows:
// the settings read, the full-screen walk and the probe bookkeeping. The
// window list comes from a fake, so X11 round trips are not in the figure;
// the probes' own work runs on their queue and is not either.
#include <benchmark/benchmark.h>

#include "app/surface/NativeQuietMonitor.h"
#include "platform/fake/FakeWindowSource.h"
#include "support/async/ManualExecutor.h"

namespace kw {

namespace {

struct NullStore final : NativeQuietSignalSink {
  kw::JSONValue document = kw::JSONValue::object({{"quietAutomaticEnabled", true}});
  std::size_t reasons = 0;
  const kw::JSONValue& settings() const override { return document; }
  void updateQuietSignals(const std::set<std::string>& sample) override { reasons += sample.size(); }
};

void BM_QuietSample50Windows(benchmark::State& state) {
  kw::platform::FakeWindowSource windows;
  windows.displayList = {{1, {0, 0, 2560, 1440}}, {2, {2560, 0, 1920, 1080}}};
  // 49 ordinary windows of other programs, then this program's own
  // full-screen window: the walk looks at every one and finds none.
  for (int i = 0; i < 49; ++i) {
    windows.windowList.push_back(
        {200 + i, i % 7 == 0 ? 3 : 0, std::nullopt, {10.0 * i, 20.0 * i, 800.0 + i, 600.0 + i}});
  }
  windows.windowList.push_back({100, 0, std::nullopt, {0, 0, 2560, 1440}});
  kw::ManualExecutor mainExecutor;
  kw::ManualExecutor probeQueue;
  NullStore store;
  NativeQuietMonitor monitor({store, [] { return false; }, windows, 100, mainExecutor,
                              std::make_unique<NativeInUseProbe>(probeQueue, [] { return false; }),
                              std::make_unique<NativeInUseProbe>(probeQueue, [] { return false; })});
  monitor.start();
  for (auto _ : state) {
    monitor.poll();
    benchmark::DoNotOptimize(store.reasons);
  }
  monitor.stop();
}
BENCHMARK(BM_QuietSample50Windows);

}  // namespace

}  // namespace kw
