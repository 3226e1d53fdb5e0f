// What the running program's desktop samples cost against their real
// sources, which bench_quiet_monitor leaves out.
//
// The work point, as the surroundings timer takes it once a second: the X
// window list of a desktop of 30 managed windows read through the window
// source (the same list the quiet sample reads every 3 seconds), then the
// walk. Real round trips to an Xvfb display of the benchmark's own with
// openbox; the windows are this process's, so the sample names another
// process as its own to count them as other programs'.
//
// The camera check's scan of this machine's open descriptors, which runs on
// the probe's queue every 3 seconds (against a device folder holding one
// node no process opens, so that the whole scan runs, as it does on a
// machine with an idle camera): a figure in milliseconds here is a
// thousandth of it in CPU share.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/surface/NativePetSurroundings.h"
#include "platform/linux/VideoNodeUse.h"
#include "platform/linux/X11WindowSource.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"

namespace kw {

namespace {

void BM_WorkPoint30Windows(benchmark::State& state) {
  kwtest::XServer server;
  std::vector<std::unique_ptr<kwtest::TestWindow>> windows;
  for (int i = 0; i < 30; ++i) {
    windows.push_back(std::make_unique<kwtest::TestWindow>(
        server.display(), kwtest::TestWindow::Options{.x = 20 * i, .y = 10 * i, .width = 400, .height = 300}));
  }
  kw::platform::X11WindowSource source(server.display());
  server.x().waitOnDesktop([&] { return source.windows().size() == windows.size(); }, 20000);
  state.counters["windows"] = static_cast<double>(source.windows().size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(NativePetSurroundings::workPoint(source, 1, 800));
  }
}
BENCHMARK(BM_WorkPoint30Windows)->Unit(benchmark::kMicrosecond);

void BM_QuietCameraScanOfThisMachine(benchmark::State& state) {
  kw::testing::TemporaryFolder devices;
  kw::testing::writeFile(devices / "video0", "");
  kw::platform::VideoNodeUse cameras(kw::platform::VideoNodeUse::Roots{devices.path()});
  bool inUse = false;
  for (auto _ : state) inUse = cameras.inUse() || inUse;
  benchmark::DoNotOptimize(inUse);
}
BENCHMARK(BM_QuietCameraScanOfThisMachine)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace kw
