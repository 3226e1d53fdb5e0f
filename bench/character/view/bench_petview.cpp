// One frame of the character view at rest on the shipped character: the
// director, the view's pipeline, the bridge calls, the model update with
// its mesh passes, rasterization, and the copy of the finished frame into
// a window image. Also the view's own share alone, over a bridge that
// draws nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "character/view/PetRenderer.h"
#include "support/async/ManualExecutor.h"

namespace {

// A window of plain memory: presented frames are copied into an image as
// a window system would take them.
class ImageHost final : public kw::PetViewHost {
 public:
  ImageHost(double width, double height) : bounds_{0, 0, width, height} {}
  std::vector<std::uint8_t> image;

  NativePetView* view() override { return nullptr; }
  void setViewFrame(const NativeRect&) override {}
  NativeRect bounds() const override { return bounds_; }
  double backingScale() const override { return 1; }
  bool hasWindow() const override { return true; }
  NativePoint pointerLocation() const override { return {-1e5, -1e5}; }
  std::optional<NativePoint> viewPoint(const NativePoint& p) const override { return p; }
  std::optional<NativePoint> screenPoint(const NativePoint& p) const override { return p; }
  std::optional<NativePoint> windowOrigin() const override { return NativePoint{0, 0}; }
  std::optional<NativeRect> visibleScreenFrame() const override { return NativeRect{0, 0, 1920, 1080}; }
  bool childWindowVisible() const override { return false; }
  void observeWindowMoves(std::function<void()>) override {}
  bool reduceMotion() const override { return false; }
  int localHour() const override { return 10; }
  void systemLog(std::string_view) override {}
  void recordFailure(std::string_view, const std::exception_ptr&, std::string_view, std::string_view, bool) override {}
  void present(const std::uint8_t* pixels, int width, int height, int stride) override {
    image.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      std::memcpy(image.data() + static_cast<std::size_t>(y) * width * 4, pixels + static_cast<std::size_t>(y) * stride,
                  static_cast<std::size_t>(width) * 4);
    }
  }

 private:
  NativeRect bounds_;
};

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
  ImageHost host(280, 360);
  kw::PetRendererEnvironment environment{&host, &executor, nullptr, bridge, true};
  auto view = kw::makePetRenderer({0, 0, 280, 360}, KW_PRESENTATION_DIR, scale, environment);
  if (view->rendererError()) {
    state.SkipWithError(view->rendererStatus().c_str());
    return;
  }
  view->setOnBodyEvent([](const NativePetBodyEvent&) {});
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
