// What the running program's quiet samples cost against the real sources,
// which bench_quiet_monitor leaves out: the window list and displays of an X
// server (Xvfb with openbox managing 20 windows), read on the main thread at
// each sample, and the camera check's scan of this machine's open
// descriptors, which runs on the probe's queue (against a device folder
// holding one node no process opens, so that the whole scan runs, as it does
// on a machine with a camera that is idle). One sample every 3 seconds:
// a figure in milliseconds here is a thousandth of it in CPU share.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/linux/VideoNodeUse.h"
#include "platform/linux/X11WindowSource.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"

namespace {

void BM_QuietWindowListOf20(benchmark::State& state) {
  kwtest::XServer server;
  std::vector<std::unique_ptr<kwtest::TestWindow>> windows;
  for (int i = 0; i < 20; ++i) {
    windows.push_back(std::make_unique<kwtest::TestWindow>(
        server.display(), kwtest::TestWindow::Options{.x = 10 * i, .y = 10 * i, .width = 400, .height = 300}));
  }
  kw::platform::X11WindowSource source(server.display());
  if (!server.x().waitOnDesktop([&] { return source.windows().size() == windows.size(); }, 20000)) {
    state.SkipWithError("the window manager did not list the windows");
    return;
  }
  std::size_t listed = 0;
  for (auto _ : state) {
    // What one sample asks of the desktop.
    listed += source.displays().size();
    listed += source.windows().size();
  }
  benchmark::DoNotOptimize(listed);
}
BENCHMARK(BM_QuietWindowListOf20)->Unit(benchmark::kMicrosecond);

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
