// PetContainer::updateHover runs on every pointer poll of the shell: the
// visibility rules, the capsule layout (applied only when it moved), the
// caption frame and the texts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "support/async/ManualExecutor.h"
#include "support/localization/Localization.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "ui/surface/PetContainer.h"

namespace kw {

namespace {

bool ensureApplication() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_surface";
    static char* argv[] = {name, nullptr};
    kw::NativeLocalization::setLanguage("en-US");
    return new QApplication(argc, argv);
  }();
  return app != nullptr;
}

// A container over a character in the middle of the panel.
struct Surface {
  Surface() {
    renderer.frame = {75, 60, 200, 380};
    renderer.anchor = {175, 120};
  }
  bool application = ensureApplication();  // before any widget
  kw::ManualExecutor executor;
  MinimalRenderer renderer;
  PetContainer container{QRect(0, 0, 350, 510), renderer, executor};
};

// The pointer sweeps across the capsule: the caption changes between the
// buttons' texts.
void BM_UpdateHoverOverCapsule(benchmark::State& state) {
  Surface surface;
  PetContainer& container = surface.container;
  container.updateHover({175, 300}, true, 0);
  const NativeRect capsule = container.controlsFrame();
  double now = 0;
  int step = 0;
  for (auto _ : state) {
    const NativePoint point{capsule.x + 4 + (step % 140), capsule.y + 22};
    container.updateHover(point, true, now);
    now += 0.016;
    ++step;
  }
}
BENCHMARK(BM_UpdateHoverOverCapsule);

// The pointer is away and nothing shows: the common case.
void BM_UpdateHoverAway(benchmark::State& state) {
  Surface surface;
  PetContainer& container = surface.container;
  double now = 100;
  for (auto _ : state) {
    container.updateHover({900, 900}, false, now);
    now += 0.016;
  }
}
BENCHMARK(BM_UpdateHoverAway);

}  // namespace

}  // namespace kw
