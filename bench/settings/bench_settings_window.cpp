// The settings window's content on a display of its own (xvfb-run) with Qt
// Quick's software renderer, over a store that holds every setting of the
// three built panes and a status with both needs-attention rows:
//   BM_SettingsFirstFrame  from the view's creation to its first frame drawn
//                          (goal: under 150 ms);
//   BM_SettingsPaneSwitch  a sidebar switch between the character and the
//                          speech panes, from the selection to the new
//                          pane's first frame drawn (goal: within one 16 ms
//                          frame).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "bench/common/QuickBench.h"
#include "app/settings/NativeSettingsViewModel.h"
#include "services/NativeUserDefaults.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/settings/FakeSettingsStore.h"
#include "ui/settings/SettingsObjects.h"
#include "ui/settings/SettingsView.h"

namespace kw {
namespace {

struct Window {
  Window() {
    NativeLanguage::shared().apply("en-US");
    store.reading.settings = parseJSON(R"({
      "uiLanguage": "en-US", "scale": 0.65, "alwaysOnTop": true, "followMouse": false, "ttsVolume": 0.4,
      "speechOutputMode": "tts", "voiceHotkeyEnabled": true, "voiceHotkey": "right-cmd",
      "proactive": {"enabled": true, "interrupt": "ask", "silenceAfterUserMinutes": 10}})");
    store.reading.snapshot = parseJSON(R"({"persistentT1": {"count": 2, "aiNeedsAttention": true,
      "agentPendingCount": 2}, "permissions": {"items": {"microphone": {"granted": false, "status": "denied"}}}})");
  }
  void make() {
    view = std::make_unique<SettingsView>(store, executor, std::make_shared<MemoryUserDefaults>());
    QObject::connect(view->quickWindow(), &QQuickWindow::afterRendering, view.get(), [this] { ++frames; },
                     Qt::DirectConnection);
    view->resize(780, 600);
    view->show();
  }
  void waitUntil(const std::function<bool()>& until) {
    pumpUntil(executor, until);
  }
  void waitForFrame() {
    const int before = frames;
    waitUntil([&] { return frames > before; });
  }

  ManualExecutor executor;
  testing::FakeSettingsStore store;
  std::unique_ptr<SettingsView> view;
  int frames = 0;
};

void BM_SettingsFirstFrame(benchmark::State& state) {
  quickBenchApplication();
  for (auto _ : state) {
    Window window;
    QElapsedTimer timer;
    timer.start();
    window.make();
    window.waitForFrame();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_SettingsFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SettingsPaneSwitch(benchmark::State& state) {
  quickBenchApplication();
  Window window;
  window.make();
  window.waitForFrame();
  bool speech = false;
  double built = 0;
  double toSpeech = 0;
  double toCharacter = 0;
  for (auto _ : state) {
    speech = !speech;
    const QString pane = speech ? QStringLiteral("speech") : QStringLiteral("brannock");
    QElapsedTimer timer;
    timer.start();
    window.view->settings().selectPane(pane);
    window.waitUntil([&] { return window.view->settings().pane() == pane; });
    built += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    window.waitForFrame();
    const double elapsed = static_cast<double>(timer.nsecsElapsed());
    (speech ? toSpeech : toCharacter) += elapsed / 1e6;
    state.SetIterationTime(elapsed / 1e9);
  }
  const double half = static_cast<double>(state.iterations()) / 2;
  state.counters["toSpeechMs"] = benchmark::Counter(toSpeech / half);
  state.counters["toCharacterMs"] = benchmark::Counter(toCharacter / half);
  // The part before the frame: the model, the adapter and the pane built.
  state.counters["builtMs"] = benchmark::Counter(built / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SettingsPaneSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw

