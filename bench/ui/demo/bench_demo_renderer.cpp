// One frame of the painted stand-in character at 350 × 510, speaking with a
// warm mood, painted into an image as the widget paints it on screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "ui/demo/NativeDemoRenderer.h"

namespace kw {

namespace {

void BM_DemoFrame350x510(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "bench_demo_renderer";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;

  NativeDemoRenderer::Environment environment;
  environment.uptime = [] { return 100.0; };
  environment.reduceMotion = [] { return false; };
  environment.pointer = [] { return std::optional<NativePoint>(); };
  NativeDemoRenderer renderer(QRect(0, 0, 350, 510), environment);
  renderer.setMood("warm", "medium");
  renderer.setSpeechActive(true);
  renderer.setSpeechLevel(0.6f);
  renderer.setReaction("slow_blink");
  QImage image(350, 510, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    renderer.widget()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["frames"] = static_cast<double>(renderer.diagnostics().at("frames").number().value_or(0));
}
BENCHMARK(BM_DemoFrame350x510);

}  // namespace

}  // namespace kw
