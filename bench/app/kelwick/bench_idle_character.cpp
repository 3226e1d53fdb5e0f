// CPU of the program while the character stands shown and idle: its resting
// frame rate, the stage's timers and the pointer hit test, for 60 seconds on
// Xvfb with openbox. Reported as "cpu_percent" of one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppStage.h"
#include "app/kelwick/NativeBuildInformation.h"
#include "app/kelwick/NativePetViewRenderer.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "app/shell/NativeOfficialComposition.h"
#include "store/NativeStore.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/ui/pet/XServer.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {

namespace {

// Runs the event loop for `milliseconds`.
void runFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

double processSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleCharacterCPU(benchmark::State& state) {
  // No session bus: one started for the display would end with it, and
  // GLib ends a program whose bus closed.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  kwtest::XServer server;
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "bench_idle_character";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  kw::testing::TemporaryFolder folder;
  const std::filesystem::path profile = folder.path() / "profile";
  const std::vector<std::string> arguments{"kelwick", "--repo", KW_RUNTIME_DIR, "--profile", profile.string()};
  kw::Executor* mainExecutor = nullptr;
  kw::NativeBundle bundle;
  bundle.information = kw::NativeBuildInformation::information();
  kw::NativeShellInputs inputs = kw::NativeOfficialComposition::inputs(arguments, profile, nullptr, bundle, "x86_64",
                                                                       kw::nativePetViewRenderer(mainExecutor));
  kw::QtMainExecutor executor;
  mainExecutor = &executor;
  kw::NativeAppDelegate::Options options;
  options.arguments = arguments;
  options.bundle = bundle;
  options.arch = "x86_64";
  options.showAlert = [&state](const std::string& message, const std::string& informative) {
    state.SkipWithError((message + " | " + informative).c_str());
  };
  kw::NativeAppDelegate delegate(std::move(inputs), std::move(options), executor);
  QTimer::singleShot(0, [&] { delegate.applicationDidFinishLaunching(); });
  for (int waited = 0; waited < 30000 && !(delegate.startupTask() && delegate.startupTask()->isDone()); waited += 50) {
    runFor(50);
  }
  if (delegate.workspace()) delegate.workspace()->hide();
  delegate.setPetVisible(true, false);
  // The settings as a connected program applies them: the renderer rests.
  delegate.stage()->pet().apply(delegate.store()->settings.get());
  // The character settles into its resting frame rate.
  runFor(5000);

  for (auto _ : state) {
    const double cpuBefore = processSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    runFor(60000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    state.counters["cpu_percent"] = (processSeconds() - cpuBefore) / wall * 100;
  }
}
BENCHMARK(BM_IdleCharacterCPU)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

}  // namespace kw
