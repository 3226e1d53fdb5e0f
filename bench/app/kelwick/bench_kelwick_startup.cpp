// How long the user waits for the character: from starting kelwick on a
// bound profile to its first character frame, on a display of our own
// (Xvfb with openbox), read from the program's runtime log. Needs a Secret
// Service of its own, so it runs itself under tests/with-private-keyring.
//
// Reported: the wall time from the spawn to the log entry (the iteration
// time) and the program's own measure from its entry ("programMs").
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/support/files/TemporaryFolder.h"
#include "tests/tools/petview/ProgramRun.h"
#include "tests/ui/pet/XServer.h"

namespace {

void BM_StartToFirstCharacterFrame(benchmark::State& state) {
  kwtest::XServer server;
  kw::testing::TemporaryFolder folder;
  const auto profile = folder / "profile";
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DOMAIN_SCENARIO);
  std::vector<std::string> environment = server.environment();
  environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
  const auto log = profile / "logs" / "debug.log";
  double programMs = 0;
  for (auto _ : state) {
    std::filesystem::remove(log);
    const auto started = std::chrono::steady_clock::now();
    auto run = std::make_unique<kwtest::ProgramRun>(
        std::vector<std::string>{KW_KELWICK_PATH, "--repo", KW_RUNTIME_DIR, "--profile", profile.string()},
        environment);
    const auto first = kwtest::waitForLogEvent(log, "startup.first_frame", 60000);
    const auto shown = std::chrono::steady_clock::now();
    if (!first) {
      state.SkipWithError("no character frame within a minute");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(shown - started).count());
    programMs += first->number("durationMs", 0);
    // Ended (and its profile released) before the next start.
    run.reset();
  }
  if (state.iterations() > 0) state.counters["programMs"] = programMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartToFirstCharacterFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("KW_PRIVATE_KEYRING") == nullptr) {
    std::vector<char*> arguments{const_cast<char*>(KW_WITH_PRIVATE_KEYRING)};
    for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(KW_WITH_PRIVATE_KEYRING, arguments.data());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
