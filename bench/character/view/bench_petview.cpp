// One frame of the character view at rest on the shipped character: the
// director, the view's pipeline, the bridge calls, the model update with
// its mesh passes, rasterization, and the copy of the finished frame into
// a window image. Also the view's own share alone, over a bridge that
// draws nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "character/view/PetHeadlessHost.h"
#include "character/view/PetRenderer.h"
#include "support/async/ManualExecutor.h"

namespace {

// The real bridge, except that nothing is updated or drawn.
kw::PetRigBridge idleBridge() {
  kw::PetRigBridge bridge = kw::PetRigBridge::native();
  bridge.frame = [](KWRig*, int32_t, int32_t, float, float) { return true; };
  bridge.frameOffscreen = bridge.frame;
  return bridge;
}

void runFrames(benchmark::State& state, double scale, const kw::PetRigBridge* bridge) {
  kw::VirtualClock clock;
  kw::ManualExecutor executor(clock);
  kw::PetHeadlessHost host(280, 360);
  kw::PetRendererEnvironment environment{&host, &executor, nullptr, bridge, true};
  auto view = kw::makePetRenderer({0, 0, 280, 360}, KW_PRESENTATION_DIR, scale, environment);
  if (view->rendererError()) {
    state.SkipWithError(view->rendererStatus().c_str());
    return;
  }
  view->setOnBodyEvent([](const kw::NativePetBodyEvent&) {});
  view->setAdaptiveRendering();
  const auto step = std::chrono::nanoseconds(1'000'000'000 / 30);
  // Past the first seconds, where the body settles from its first pose.
  for (int i = 0; i < 90; ++i) {
    clock.advance(step);
    view->renderFrame(1.0f / 30, false);
  }
  for (auto _ : state) {
    clock.advance(step);
    view->renderFrame(1.0f / 30, false);
  }
  state.counters["fps"] = view->fps();
}

void BM_ViewFrameAtRest(benchmark::State& state) { runFrames(state, state.range(0) / 100.0, nullptr); }
BENCHMARK(BM_ViewFrameAtRest)->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_ViewPipelineOnly(benchmark::State& state) {
  static const kw::PetRigBridge bridge = idleBridge();
  runFrames(state, 1, &bridge);
}
BENCHMARK(BM_ViewPipelineOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
