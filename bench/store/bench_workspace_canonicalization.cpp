// The folder of an agent event canonicalized against 50 allowed workspaces,
// each granted. The covered case opens the grant of its workspace (bookmark
// check, link resolution on both sides, folder check); the uncovered one
// only normalises the text. Both run on the main thread for every event.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "services/NativeObservability.h"
#include "services/NativeUserDefaults.h"
#include "services/profile/NativeDirectoryAccess.h"
#include "store/WorkspaceCanonicalization.h"
#include "support/json/JSONValue.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

constexpr int workspaceCount = 50;

struct Profile {
  kw::testing::TemporaryFolder folder;
  kw::NativeDirectoryAccess access{folder.path() / "profile", false};
  kw::NativeObservability::State reporting{std::make_shared<kw::MemoryUserDefaults>(),
                                           [](auto) {
                                             return kw::NativeDailyReportCap::CivilDay{2024, 1, 1};
                                           },
                                           [] { return kw::NativeDailyReportCap::Date(); }};
  kw::JSONValue settings;

  Profile() {
    std::filesystem::create_directories(folder / "profile/native-client");
    access.activate(folder / "profile/native-client");
    kw::JSONValue::Array workspaces;
    for (int i = 0; i < workspaceCount; ++i) {
      const std::filesystem::path root = folder / "home/dev/projects" / ("workspace-" + std::to_string(i));
      std::filesystem::create_directories(root / "src/module");
      access.rememberWorkspaceSelection(root, std::nullopt);
      workspaces.push_back(kw::JSONValue::object({{"rootPath", root.string()}, {"status", "allowed"}}));
    }
    settings = kw::JSONValue::object(
        {{"externalAgentActivity", kw::JSONValue::object({{"workspaces", kw::JSONValue(std::move(workspaces))}})}});
  }

  void run(benchmark::State& state, const std::string& path) {
    const kw::RuntimeLogSink noLog;
    for (auto _ : state) {
      kw::JSONValue answer = kw::canonicalizeWorkspace(path, "event", settings, access, noLog, reporting);
      benchmark::DoNotOptimize(answer);
    }
    const kw::JSONValue check = kw::canonicalizeWorkspace(path, "event", settings, access, noLog, reporting);
    if (check["path"]->isNull()) state.SkipWithError("the event path was refused");
  }
};

void EventUnderAGrantedWorkspace(benchmark::State& state) {
  Profile profile;
  profile.run(state, (profile.folder / "home/dev/projects/workspace-37/src/module").string());
}
BENCHMARK(EventUnderAGrantedWorkspace)->Unit(benchmark::kMicrosecond);

void EventOutsideEveryWorkspace(benchmark::State& state) {
  Profile profile;
  profile.run(state, (profile.folder / "home/dev/scratch/src/module").string());
}
BENCHMARK(EventOutsideEveryWorkspace)->Unit(benchmark::kMicrosecond);

}  // namespace
