// The launch sequence in process, on Qt's offscreen platform: what a failed
// start leaves behind, a quit with no older instance, the first
// presentation of a profile without a binding, the hand-overs to the
// self-check modes and a refused quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/kelwick/NativeAppDelegate.h"
#include "app/kelwick/NativeAppStage.h"
#include "app/kelwick/NativeWorkbenchWindow.h"
#include "app/shell/ShellArguments.h"
#include "platform/fake/FakeLifecycle.h"
#include "selfcheck/NativePerformanceObservation.h"
#include "store/NativeStore.h"
#include "store/NativeStoreSeams.h"
#include "support/json/JSON.h"
#include "support/localization/Localization.h"
#include "support/log/NativeRuntimeLog.h"
#include "tests/app/kelwick/testing/DelegateTesting.h"
#include "tests/character/minimalrenderer/MinimalRenderer.h"
#include "tests/support/files/TemporaryFolder.h"
#include "ui/pet/PetWindow.h"
#include "ui/qt/QtMainExecutor.h"

namespace kw {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "kw_kelwick_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* shared = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *shared;
}

class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    NativeLocalization::setLanguage("en-US");
    testing::copyPetBodyRules(KW_RESOURCES_DIR, presentation);
  }

  // Makes the delegate and runs its launch until the event loop ends (its
  // status) or `until` holds (none).
  std::optional<int> launch(std::vector<std::string> arguments, const std::function<bool()>& until = {}) {
    NativeShellInputs inputs = testing::delegateInputs(profile, presentation);
    if (makeRenderer)
      inputs.renderer = [this](const NativeRect&, const NativePresentationResources&) { return makeRenderer(); };
    NativeAppDelegate::Options options;
    options.arguments = std::move(arguments);
    options.arch = "x86_64";
    options.showAlert = [this](const std::string& message, const std::string& informative) {
      alerts.push_back(message + " | " + informative);
    };
    options.lifecycle = lifecycle;
    options.selfChecks = selfChecks;
    options.chooseSaveFile = [this](std::string proposed) -> Task<std::optional<std::filesystem::path>> {
      proposedNames.push_back(proposed);
      co_return savedFile;
    };
    delegate = std::make_unique<NativeAppDelegate>(std::move(inputs), std::move(options), executor);
    QTimer::singleShot(0, [this] { delegate->applicationDidFinishLaunching(); });
    return pump(until);
  }

  // Runs the event loop until it ends (its status) or `until` holds (none).
  std::optional<int> pump(const std::function<bool()>& until) { return testing::pumpEvents(until); }

  JSONValue invoke(const std::string& name) {
    auto answer = spawn(executor, delegate->store()->invoke(name, {}));
    pump([&] { return answer.isDone(); });
    return answer.get();
  }

  std::vector<JSONValue> logLines(const std::string& name) const {
    std::vector<JSONValue> lines;
    const auto file = profile / "logs" / name;
    if (!std::filesystem::exists(file)) return lines;
    std::string text = testing::readFile(file);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(parseJSON(text.substr(start, end - start)));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  // First: the executor below belongs to the application's thread.
  QApplication& app = application();
  testing::TemporaryFolder folder;
  std::filesystem::path presentation = folder.path() / "resources";
  std::filesystem::path profile = folder.path() / "profile";
  QtMainExecutor executor;
  std::unique_ptr<NativeAppDelegate> delegate;
  std::vector<std::string> alerts;
  // What the save dialog answers, and the names it proposed.
  std::optional<std::filesystem::path> savedFile;
  std::vector<std::string> proposedNames;
  std::shared_ptr<platform::FakeLifecycle> lifecycle = std::make_shared<platform::FakeLifecycle>();
  NativeSelfChecks selfChecks = NativeSelfChecks::none();
  // Absent: the usual minimal renderer.
  std::function<std::shared_ptr<NativePetRendering>()> makeRenderer;
};

// The self-check modes want their harness layout: a folder directly in
// TMPDIR holding the profile "profile" and the reports.
class SelfCheckLaunch : public Launch {
 protected:
  void SetUp() override {
    Launch::SetUp();
    if (const char* saved = std::getenv("TMPDIR")) savedTemporary = saved;
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
  }
  void TearDown() override {
    if (savedTemporary) {
      ::setenv("TMPDIR", savedTemporary->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // A harness folder; the profile is its "profile".
  std::filesystem::path harness(const std::string& name) {
    const auto root = temporary / name;
    std::filesystem::create_directories(root);
    profile = root / "profile";
    return root;
  }

  std::filesystem::path temporary = std::filesystem::canonical(folder.path()) / "tmp";
  std::optional<std::string> savedTemporary;
};

// Stands for a backend-flow run: records what the launch asks of it.
class RecordingFlow final : public NativeBackendAppFlow {
 public:
  RecordingFlow(bool cleanup, std::function<void()> terminate, std::vector<std::string>& calls)
      : cleanup_(cleanup), terminate_(std::move(terminate)), calls_(calls) {}
  bool cleanupRequested() const override { return cleanup_; }
  Task<void> cleanup() override {
    calls_.push_back("cleanup");
    terminate_();
    co_return;
  }
  Task<void> connect(NativeStore&) override {
    calls_.push_back("connect");
    co_return;
  }
  void connectionFailed(std::exception_ptr) override { calls_.push_back("connection failed"); }
  Task<void> run(NativeStore&, NativeSpeech&, NativeWorkbenchWindow& window, NativePetRendering&) override {
    calls_.push_back(window.isVisible() ? "run, workbench shown" : "run");
    terminate_();
    co_return;
  }

 private:
  bool cleanup_;
  std::function<void()> terminate_;
  std::vector<std::string>& calls_;
};

TEST_F(Launch, ADelegateBuildsNothingUntilLaunched) {
  NativeShellInputs inputs;
  inputs.app.connection.profileRoot = profile;
  int renderers = 0;
  inputs.renderer = [&](const NativeRect&, const NativePresentationResources&) {
    renderers += 1;
    return std::make_shared<MinimalRenderer>();
  };
  NativeAppDelegate made(std::move(inputs), {}, executor);
  EXPECT_FALSE(made.store());
  EXPECT_FALSE(made.pet());
  EXPECT_FALSE(made.workspace());
  EXPECT_FALSE(made.renderer());
  EXPECT_FALSE(made.stopping());
  EXPECT_FALSE(made.quietStartup());
  EXPECT_FALSE(made.requestedPetVisible());
  EXPECT_FALSE(made.bodyRules());
  EXPECT_FALSE(made.startupTask());
  EXPECT_TRUE(made.previewPhases().empty());
  EXPECT_EQ(made.quitController().repliesPending(), 0);
  EXPECT_EQ(renderers, 0);
  EXPECT_FALSE(std::filesystem::exists(profile)) << "nothing is written before the launch";
}

TEST_F(Launch, InvalidRulesFailWithTheirEventAndTheAlert) {
  testing::writeFile(presentation / "pet-body" / "pet-body.json", R"({"schemaVersion": 1})");
  EXPECT_EQ(launch({"kelwick"}), 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].substr(0, alerts[0].find(" | ")), "Kelwick could not start");
  const auto pet = logLines("pet.log");
  ASSERT_EQ(pet.size(), 1u);
  EXPECT_EQ(pet[0].text("event", ""), "pet.rules");
  EXPECT_EQ(pet[0].text("code", ""), "rules_invalid");
  EXPECT_EQ(pet[0].text("status", ""), "failed");
  const auto debug = logLines("debug.log");
  ASSERT_FALSE(debug.empty());
  EXPECT_EQ(debug.back().text("event", ""), "startup.failed");
  EXPECT_EQ(debug.back().text("code", ""), "native_startup_failed");
  EXPECT_FALSE(std::filesystem::exists(profile / "native.lock")) << "the launch stopped before the lock";
}

TEST_F(Launch, AProfileReachedThroughALinkIsRefusedBeforeAnythingIsMade) {
  std::filesystem::create_directories(folder.path() / "real");
  std::filesystem::create_directory_symlink(folder.path() / "real", folder.path() / "link");
  profile = folder.path() / "link" / "profile";
  EXPECT_EQ(launch({"kelwick"}), 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("invalid_client_profile"), std::string::npos) << alerts[0];
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "real" / "profile" / "native.lock"));
  EXPECT_TRUE(logLines("pet.log").empty());
}

TEST_F(Launch, MissingRulesAreNoFailure) {
  std::filesystem::remove(presentation / "pet-body" / "pet-body.json");
  launch({"kelwick", "--quiet"}, [this] { return delegate->workspace() && delegate->workspace()->isVisible(); });
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(delegate->bodyRules());
  EXPECT_TRUE(delegate->previewPhases().empty()) << "phases are kept only for the shared-preview self-check";
}

TEST_F(Launch, QuitForUpdateWithNoOlderInstanceEndsAtOnce) {
  EXPECT_EQ(launch({"kelwick", "--quit-for-update"}), 0);
  EXPECT_FALSE(delegate->store());
  EXPECT_FALSE(delegate->workspace());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Launch, AnUnboundProfileOpensTheWorkbenchWithTheCharacterHidden) {
  launch({"kelwick", "--quiet", "--tab", "brannock", "--shared-preview-smoke"},
         [this] { return delegate->startupTask() && delegate->startupTask()->isDone(); });
  ASSERT_TRUE(delegate->store());
  EXPECT_TRUE(delegate->quietStartup());
  EXPECT_TRUE(delegate->workspace()->isVisible());
  EXPECT_FALSE(delegate->pet()->isVisible());
  EXPECT_FALSE(delegate->requestedPetVisible());
  EXPECT_EQ(delegate->store()->workbenchTab(), NativeWorkbenchTab::brannock);
  EXPECT_EQ(delegate->workspace()->windowTitle().toStdString(), "Kelwick");
  std::vector<std::string> phases;
  for (const auto& phase : delegate->previewPhases()) phases.push_back(*phase.at("phase").string());
  EXPECT_EQ(phases, (std::vector<std::string>{"launch", "windows-built", "engine-start", "engine-failed"}));

  // Host commands reach the shell through the store's command bus.
  EXPECT_EQ(writeJSON(invoke("window.state")), R"({"brannockAvailable":false,"visible":false})");
  invoke("window.showPet");
  EXPECT_TRUE(delegate->pet()->isVisible());
  EXPECT_EQ(writeJSON(invoke("window.state")), R"({"brannockAvailable":true,"visible":true})");

  // The log goes where the user saves it; a cancelled dialog writes nothing.
  savedFile = folder.path() / "exported.json";
  EXPECT_EQ(writeJSON(invoke("logs.export")), R"({"ok":true})");
  EXPECT_EQ(proposedNames, std::vector<std::string>{"Kelwick-diagnostics.json"});
  EXPECT_TRUE(parseJSON(testing::readFile(*savedFile)).isObject());
  savedFile.reset();
  std::filesystem::remove(folder.path() / "exported.json");
  EXPECT_EQ(writeJSON(invoke("logs.export")), R"({"ok":false})");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "exported.json"));

  // The machine's lock reaches the gate on the main thread; the quit ends
  // the following.
  lifecycle->send("lock-screen");
  pump([&] { return delegate->deviceLifecycle()->locked(); });
  EXPECT_TRUE(delegate->deviceLifecycle()->locked());

  // "app.quit" answers first, then the one quit sequence ends the loop.
  EXPECT_EQ(writeJSON(invoke("app.quit")), R"({"ok":true})");
  auto& quit = delegate->quitController();
  pump([&] { return quit.finished() && quit.repliesPending() == 0; });
  EXPECT_TRUE(quit.finished());
  EXPECT_TRUE(delegate->stopping());
  EXPECT_TRUE(lifecycle->stopped);
  EXPECT_FALSE(std::filesystem::exists(profile / "native.lock") && !testing::readFile(profile / "native.lock").empty())
      << "the lock is emptied when the program ends";
}

TEST_F(SelfCheckLaunch, ACleanUpRunBuildsNothingElse) {
  std::vector<std::string> calls;
  std::string keychainService;
  selfChecks.backendFlow = [&](const std::vector<std::string>& arguments, const std::filesystem::path&,
                               const std::string& service, std::function<void()> terminate) {
    keychainService = service;
    return std::make_unique<RecordingFlow>(hasFlag("--backend-flow-cleanup", arguments), std::move(terminate), calls);
  };
  const auto scope = harness("brannock-backend-app-flow-1");
  EXPECT_EQ(launch({"kelwick", "--backend-flow-smoke", (scope / "out").string(), "--backend-flow-cleanup"}), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"cleanup"});
  EXPECT_EQ(keychainService, "vantrel.kelwick.test");
  EXPECT_FALSE(delegate->store());
  EXPECT_FALSE(delegate->pet());
  EXPECT_FALSE(delegate->startupTask());
  EXPECT_FALSE(std::filesystem::exists(profile)) << "no profile folder, lock or log";
  EXPECT_TRUE(alerts.empty());

  // Without the clean-up switch the run binds the store itself and then
  // drives the program with the workbench shown.
  calls.clear();
  EXPECT_EQ(launch({"kelwick", "--backend-flow-smoke", (scope / "out").string()}), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"connect", "run, workbench shown"}));
}

TEST_F(SelfCheckLaunch, ABackendFlowLaunchThatFailsWritesItsReportAndShowsNoAlert) {
  const auto scope = harness("brannock-backend-app-flow-1");
  const std::string out = (scope / "out").string();
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"switches that do not combine",
       {"--backend-flow-review", "--backend-flow-domains"},
       "invalid_backend_flow_input"},
      // This program has no backend-flow run to start.
      {"sound input", {"--backend-flow-review"}, "self_check_unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"kelwick", "--profile", profile.string(), "--backend-flow-smoke", out};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(launch(arguments), 0);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(testing::readFile(scope / "out" / "backend-flow.json"),
              R"({"errorCode":")" + c.code + R"(","ok":false})");
    EXPECT_EQ(logLines("debug.log").back().text("event", ""), "startup.failed");
    EXPECT_FALSE(delegate->store());
    std::filesystem::remove_all(scope / "out");
  }
}

TEST_F(SelfCheckLaunch, TheDirectoryCheckReportsItsFailureAndEndsTheProgram) {
  const auto evidence = folder.path() / "evidence";
  std::filesystem::create_directories(evidence);
  struct Case {
    const char* name;
    std::function<Task<void>(NativeAppDelegate&, std::filesystem::path, std::filesystem::path)> check;
    std::optional<std::string> report;
  };
  const std::vector<Case> cases = {
      {"this program's own: none", {}, R"({"errorCode":"self_check_unavailable","ok":false})"},
      {"a failure that is no native error",
       [](NativeAppDelegate&, std::filesystem::path, std::filesystem::path) -> Task<void> {
         throw std::runtime_error("disk");
         co_return;
       },
       R"({"errorCode":"directory-smoke-failed","ok":false})"},
      {"a check that passes",
       [](NativeAppDelegate&, std::filesystem::path, std::filesystem::path) -> Task<void> { co_return; },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    selfChecks.directorySmoke = c.check;
    EXPECT_EQ(launch({"kelwick", "--quiet", "--directory-smoke", (folder.path() / "request.json").string(),
                      "--directory-smoke-evidence", evidence.string()}),
              0);
    EXPECT_EQ(std::filesystem::exists(evidence / "directory-smoke.json"), c.report.has_value());
    if (c.report) {
      EXPECT_EQ(testing::readFile(evidence / "directory-smoke.json"), *c.report);
    }
    std::filesystem::remove(evidence / "directory-smoke.json");
  }
}

TEST_F(SelfCheckLaunch, ThePerformanceReportFollowsTheRunFromTheFixtureToItsEnd) {
  const auto fixture = harness("brannock-normal-shell-performance-1");
  const auto report = fixture / "report.json";
  bool started = false;
  std::vector<std::string> seen;
  selfChecks.performanceObservation = [&](Executor& main) {
    return std::make_shared<NativePerformanceObservation>(main, NativeProcessTree::system());
  };
  selfChecks.normalPerformance = [&](NativeAppDelegate&, NativePerformanceObservation& observation,
                                     std::filesystem::path reportFile) -> Task<void> {
    seen.push_back(testing::readFile(reportFile));
    // Sampling since the launch.
    started = observation.sampling() && observation.sampleCount() > 0;
    throw std::runtime_error("the observation broke");
    co_return;
  };
  const std::vector<std::string> arguments{"kelwick", "--quiet", "--normal-performance-smoke", "--performance-report",
                                           report.string()};
  EXPECT_EQ(launch(arguments), 0);
  EXPECT_TRUE(started);
  ASSERT_EQ(seen.size(), 1u);
  const JSONValue returned = parseJSON(seen[0]);
  EXPECT_EQ(returned.text("phase", ""), "engine-start-returned");
  EXPECT_FALSE(returned.flag("connected", true));
  EXPECT_EQ(testing::readFile(report), R"({"errorCode":"performance-observation-failed","phase":"error"})");
  EXPECT_TRUE(alerts.empty());

  // A fixture that is not the harness's stops the launch before the run.
  harness("brannock-other-1");
  std::filesystem::remove(report);
  EXPECT_EQ(launch(arguments), 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("Unowned normal performance fixture"), std::string::npos) << alerts[0];
  EXPECT_FALSE(std::filesystem::exists(report));
}

// Counts the surroundings samples the character stage takes.
class SamplingRenderer final : public MinimalRenderer {
 public:
  void setSurroundings(bool, double, int, std::optional<NativePoint>) override { samples += 1; }
  int samples = 0;
};

// A capture sampler that still holds facts it could not send: the store
// refuses to quit.
class UnsentFactsSampler final : public NativeCaptureSampler {
 public:
  void stop() override {}
  Task<void> sample(std::int64_t, double, ProbeCapture) override { co_return; }
  void pauseForSuspension(std::int64_t) override {}
  Task<void> prepareForTransfer(std::int64_t) override { co_return; }
  Task<void> prepareForShutdown(std::int64_t) override { co_return; }
  void finishShutdownAttempt(std::int64_t) override {}
  bool captureInFlight() const override { return false; }
  bool probeSucceeded() const override { return false; }
  std::optional<std::string> lastOCRProvider() const override { return std::nullopt; }
  std::optional<std::int64_t> lastSuccessAt() const override { return std::nullopt; }
  bool running() const override { return false; }
  std::vector<std::string> pendingOperationIDs() const override { return {}; }
  std::int64_t captureCount() const override { return 0; }
  bool hasUnsubmittedFacts() const override { return true; }
};

TEST_F(Launch, ARefusalAnswersFalseAndRestartsTheTimers) {
  auto renderer = std::make_shared<SamplingRenderer>();
  makeRenderer = [renderer] { return renderer; };
  launch({"kelwick", "--quiet"}, [this] { return delegate->startupTask() && delegate->startupTask()->isDone(); });
  delegate->store()->captureSampler = std::make_shared<UnsentFactsSampler>();
  auto& quit = delegate->quitController();

  delegate->requestTermination();
  EXPECT_TRUE(delegate->stage()->pet().stopping);
  const int samplesWhileStopping = renderer->samples;
  pump([&] { return !quit.stopping() && quit.repliesPending() == 0; });
  EXPECT_FALSE(quit.finished());
  EXPECT_FALSE(delegate->stopping());
  EXPECT_FALSE(delegate->stage()->pet().stopping);
  EXPECT_GT(renderer->samples, samplesWhileStopping) << "the surroundings are sampled again";
}

Task<void> noSmoke() { co_return; }

TEST_F(SelfCheckLaunch, TheSmokeRunStartsOnlyWithItsFolder) {
  std::vector<std::string> folders;
  selfChecks.runSmoke = [this, &folders](NativeAppDelegate& given, std::filesystem::path report) {
    EXPECT_EQ(&given, delegate.get());
    folders.push_back(report.string());
    return noSmoke();
  };
  const auto startedUp = [this] { return delegate->startupTask() && delegate->startupTask()->isDone(); };
  // The quit switch alone asks for nothing: the program runs on.
  launch({"kelwick", "--quiet", "--exit-after-smoke"}, startedUp);
  EXPECT_TRUE(folders.empty());
  EXPECT_FALSE(delegate->stopping());
  launch({"kelwick", "--quiet", "--smoke", "out", "--exit-after-smoke"}, startedUp);
  EXPECT_EQ(folders, std::vector<std::string>{"out"});
}

TEST_F(SelfCheckLaunch, ThePreviewPhasesAreWrittenBesideTheirOwnProfileOnly) {
  const auto root = harness("brannock-native-shared-preview-1");
  const auto startedUp = [this] { return delegate->startupTask() && delegate->startupTask()->isDone(); };
  launch({"kelwick", "--quiet", "--shared-preview-smoke", "--profile", profile.string(), "--smoke",
          (root / "report").string() + "/"},
         startedUp);
  const auto file = root / "report" / "preview-phases.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::vector<std::string> phases;
  const JSONValue written = parseJSON(testing::readFile(file));
  for (const JSONValue& phase : written.values()) {
    phases.push_back(phase.text("phase", ""));
    EXPECT_GE(phase.number("elapsedSeconds", -1), 0) << writeJSON(phase);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"launch", "windows-built", "engine-start", "engine-failed"}));

  // A report folder beside another folder, or a profile whose folder is
  // not the preview's: nothing is written.
  const auto elsewhere = temporary / "elsewhere" / "report";
  launch({"kelwick", "--quiet", "--shared-preview-smoke", "--profile", profile.string(), "--smoke", elsewhere.string()},
         startedUp);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "preview-phases.json"));
  const auto other = harness("other-harness");
  launch({"kelwick", "--quiet", "--shared-preview-smoke", "--profile", profile.string(), "--smoke",
          (other / "report").string()},
         startedUp);
  EXPECT_FALSE(std::filesystem::exists(other / "report" / "preview-phases.json"));
}

}  // namespace
}  // namespace kw
