// One work-point sample as the surroundings timer takes it, once a second:
// the X window list of a desktop of 30 managed windows read through the
// window source, then the walk. Real round trips to an Xvfb display of the
// benchmark's own with openbox; the windows are this process's, so the
// sample names another process as its own to count them as other programs'.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/surface/NativePetSurroundings.h"
#include "platform/linux/X11WindowSource.h"
#include "tests/ui/pet/TestWindow.h"
#include "tests/ui/pet/XServer.h"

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

}  // namespace
