#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "selfcheck/NativeNormalPerformanceSmoke.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "support/json/JSON.h"
#include "tests/selfcheck/FakePerformanceHost.h"
#include "tests/selfcheck/ScriptedProcessTree.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

using namespace std::chrono_literals;

// Sees every file the run puts in place, in order, and can refuse the
// rename that would put a given phase there.
class RecordingFiles final : public FileCalls {
 public:
  explicit RecordingFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::vector<std::pair<std::string, JSONValue>> written;
  std::string refusedPhase;

  int renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
    const JSONValue content = parseJSON(readFile(folder_ / from));
    if (!refusedPhase.empty() && content.text("phase", "") == refusedPhase) {
      errno = EIO;
      return -1;
    }
    const int result = FileCalls::renameat(fromDirFd, from, toDirFd, to);
    if (result == 0) written.emplace_back(std::filesystem::path(to).filename().string(), content);
    return result;
  }

  std::vector<std::string> phases() const {
    std::vector<std::string> phases;
    for (const auto& [name, content] : written) {
      if (name == "report.json") phases.push_back(content.text("phase", ""));
    }
    return phases;
  }

 private:
  std::filesystem::path folder_;
};

class NormalPerformanceSmoke : public ::testing::Test {
 protected:
  ManualExecutor executor;
  TemporaryFolder folder;
  NativePerformanceObservation observation{executor, thisProcessAlone()};
  FakePerformanceHost host{executor, observation};
  RecordingFiles files{folder.path()};
  bool equivalent = false;
  std::string failure;
  double took = 0;

  static std::unique_ptr<NativeProcessTree> thisProcessAlone() {
    auto tree = std::make_unique<ScriptedTree>();
    tree->table[100] = process(100, 5000, 1000);
    return tree;
  }

  // Runs to its end, at most `limit` of virtual time; the report as last
  // written, or null.
  JSONValue run(std::chrono::seconds limit = 300s) {
    const double start = host.uptime();
    auto handle = spawn(executor, NativeNormalPerformanceSmoke::run(host, observation, folder.path() / "report.json",
                                                                    equivalent, files));
    executor.runUntilIdle();
    for (auto waited = 0ms; !handle.isDone() && waited < limit; waited += 5ms) executor.advance(5ms);
    EXPECT_TRUE(handle.isDone());
    took = host.uptime() - start;
    try {
      handle.get();
    } catch (const NativeError& error) {
      failure = error.message();
    }
    if (files.written.empty()) return JSONValue();
    return files.written.back().second;
  }
};

TEST_F(NormalPerformanceSmoke, ACompleteRunTimesEveryNavigationAndReportsWhatItSaw) {
  const JSONValue report = run();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(files.phases(), (std::vector<std::string>{"ready", "complete"})) << "ready at the first look: no waiting";
  // The marker beside the report holds the ready phase.
  ASSERT_GE(files.written.size(), 2u);
  EXPECT_EQ(files.written[1].first, "report.json.ready");
  EXPECT_EQ(files.written[1].second, files.written[0].second);
  EXPECT_EQ(report.text("phase", ""), "complete");
  EXPECT_EQ(report.object()->size(), 14u);
  EXPECT_EQ(*report["normalApp"], JSONValue::object({{"actualPet", true},
                                                     {"actualWorkspace", true},
                                                     {"actualTray", true},
                                                     {"fixedRenderFps", 0},
                                                     {"petWidth", 300},
                                                     {"petHeight", 300},
                                                     {"workspaceWidth", 760},
                                                     {"workspaceHeight", 680}}));
  EXPECT_TRUE(host.petSizesSet.empty() && host.workspaceSizesSet.empty());
  // Virtual time: each navigation takes its delay, to the poll.
  const JSONValue& cold = *report["coldNavigationMs"];
  EXPECT_EQ(cold.object()->size(), 2u);
  EXPECT_NEAR(cold.number("brannock", 0), 3.0, 1.0001);
  EXPECT_NEAR(cold.number("settings", 0), 7.0, 1.0001);
  const JSONValue& retained = *report["retainedNavigationMs"];
  for (const auto& [name, each] : std::vector<std::pair<std::string, double>>{
           {"todo", 3.0}, {"brannock", 3.0}, {"settings", 7.0}}) {
    ASSERT_EQ(retained.list(name).size(), 30u) << name;
    for (const JSONValue& taken : retained.list(name)) EXPECT_NEAR(*taken.number(), each, 1.0001) << name;
  }
  EXPECT_EQ(report["actualContent"]->list("brannockMessages").size(), 30u);
  EXPECT_EQ(report["actualContent"]->list("brannockMessages")[29], JSONValue("message 29"));
  EXPECT_EQ(report["metrics"]->number("sampledOwnedProcessCount", 0), 1);
  EXPECT_EQ(report["metrics"]->number("sampleCount", 0), 1) << "finish() samples once; start() was never called";
  EXPECT_EQ(host.petRequests, (std::vector<bool>{false, true}));
  EXPECT_EQ(*report["hiddenDiagnosticsBefore"], JSONValue(host.scripted.diagnosticsObject));
  for (const char* flag : {"fullW1Pass", "singleNavigationBusinessBudgetFrozen", "osFileCacheControlled",
                           "oldEquivalentBaselineAvailable"}) {
    EXPECT_FALSE(report.flag(flag, true)) << flag;
  }
  EXPECT_EQ(report.list("ownedGuardianPids").size(), 0u);
}

TEST_F(NormalPerformanceSmoke, EquivalentSizesAreSetBeforeTheWaitAndReported) {
  equivalent = true;
  host.tray = false;
  executor.postAfter(50ms, [this] { host.tray = true; });
  const JSONValue report = run();
  ASSERT_EQ(failure, "");
  ASSERT_EQ(host.workspaceSizesSet.size(), 1u);
  EXPECT_EQ(host.workspaceSizesSet[0].width, 430);
  EXPECT_EQ(host.workspaceSizesSet[0].height, 904);
  EXPECT_EQ(host.petSizesSet[0].width, 400);
  EXPECT_EQ(host.petSizesSet[0].height, 600);
  EXPECT_EQ(report["normalApp"]->number("fixedRenderFps", 0), 60);
  EXPECT_EQ(report["normalApp"]->number("workspaceWidth", 0), 430);
}

TEST_F(NormalPerformanceSmoke, WaitingIsWrittenOnlyWhenTheReadinessChangesAtMostTwiceASecond) {
  host.tray = false;
  host.error = "history_projection_preparing; session_invalid";
  host.snapshotDocument = parseJSON(R"({"refreshStatus": {"runtime": {"stale": true}}})");
  // Unchanged for 1.2 s, then a new data generation, then ready at 2.2 s.
  executor.postAfter(1200ms, [this] { host.generation = 5; });
  executor.postAfter(2200ms, [this] { host.tray = true; });
  run();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(files.phases(), (std::vector<std::string>{"waiting-ready", "waiting-ready", "ready", "complete"}));
  const JSONValue& first = files.written[0].second;
  EXPECT_EQ(*first["readiness"], JSONValue::object({{"connected", true},
                                                    {"petVisible", true},
                                                    {"workspaceVisible", true},
                                                    {"trayVisible", false},
                                                    {"frames", 12},
                                                    {"selectedTodo", true},
                                                    {"worklineCount", 0},
                                                    {"generation", 4},
                                                    {"runtimeStale", true},
                                                    {"homeStale", false},
                                                    {"homePreparing", false},
                                                    {"errorCode", "engine-request-failed"}}));
  EXPECT_EQ(files.written[1].second["readiness"]->number("generation", 0), 5);
}

TEST_F(NormalPerformanceSmoke, AKnownStoreErrorIsReportedAsItIs) {
  host.error = "session_invalid";
  host.connected = false;
  executor.postAfter(10ms, [this] { host.connected = true; });
  run();
  ASSERT_FALSE(files.written.empty());
  EXPECT_EQ(files.written[0].second["readiness"]->text("errorCode", ""), "session_invalid");
}

struct Failing {
  friend void PrintTo(const Failing& failing, std::ostream* out) { *out << failing.name; }
  const char* name;
  std::function<void(FakePerformanceHost&, NativePerformanceObservation&, ManualExecutor&)> arrange;
  const char* failure;
  // Virtual seconds the run took, at least.
  double took;
};

class NormalPerformanceFailure : public NormalPerformanceSmoke, public ::testing::WithParamInterface<Failing> {};

TEST_P(NormalPerformanceFailure, EndsTheRunWithItsCode) {
  GetParam().arrange(host, observation, executor);
  run();
  EXPECT_EQ(failure, GetParam().failure);
  EXPECT_GE(took, GetParam().took);
  EXPECT_LT(took, GetParam().took + 140);
  EXPECT_TRUE(files.phases().empty() || files.phases().back() != "complete");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NormalPerformanceFailure,
    ::testing::Values(
        Failing{"NeverReady",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) { 
                  host.scripted.diagnosticsObject["frames"] = 0;
                },
                "performance-observation-timeout", 20},
        Failing{"TwentyNineMessages",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) { host.chatMessages = 29; },
                "performance-observation-timeout", 20},
        Failing{"ThirtyOneMessages",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) { host.chatMessages = 31; },
                "performance-observation-timeout", 20},
        Failing{"TwoPagesShown",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) { host.visiblePages = 2; },
                "performance-observation-timeout", 20},
        Failing{"SlowTabs",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) { host.tabDelay = 2100ms; },
                "performance-workload-timeout", 120},
        Failing{"NoTabControl",
                [](FakePerformanceHost&, NativePerformanceObservation& observation, ManualExecutor&) {
                  observation.registerControl("tab-brannock", nullptr);
                },
                "performance-tab-action-unavailable", 0},
        Failing{"TabInAnotherWindow",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) {
                  static int elsewhere;
                  host.place("tab-brannock", {60, 8, 40, 24}, &elsewhere);
                },
                "performance-tab-action-unavailable", 0},
        Failing{"GearInAnotherWindow",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) {
                  static int elsewhere;
                  host.place("settings-gear", {380, 8, 24, 24}, &elsewhere);
                },
                "performance-settings-action-unavailable", 0},
        Failing{"NoMouseEvents",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) { host.clicksWork = false; },
                "performance-owned-mouse-event-unavailable", 0},
        Failing{"CharacterNotShownAgain",
                [](FakePerformanceHost& host, NativePerformanceObservation&, ManualExecutor&) {
                  host.petShowsAgain = false;
                },
                "performance-observation-timeout", 20}),
    [](const ::testing::TestParamInfo<Failing>& each) { return std::string(each.param.name); });

TEST_F(NormalPerformanceSmoke, AFailedWriteOfTheReadyPhaseEndsTheRunWithItsOwnError) {
  files.refusedPhase = "ready";
  const double start = host.uptime();
  auto handle =
      spawn(executor, NativeNormalPerformanceSmoke::run(host, observation, folder.path() / "report.json", false, files));
  executor.runUntilIdle();
  ASSERT_TRUE(handle.isDone());
  EXPECT_THROW(handle.get(), AtomicWriteError) << "not a NativeError: the report says performance-observation-failed";
  EXPECT_EQ(host.uptime(), start);
}

}  // namespace
}  // namespace kw::testing
