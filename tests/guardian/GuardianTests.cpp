#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/guardian/ChildProcess.h"

namespace {

using kwtest::GuardianRun;
using kwtest::probePath;

constexpr int kStartFailed = 125;

std::string tempFolder() {
  const char* base = getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

// Reads "ready <child>" from the probe and gives the child's pid.
pid_t readReadyChild(GuardianRun& run) {
  auto line = kwtest::readLine(run.output());
  if (!line || line->rfind("ready ", 0) != 0) return -1;
  return static_cast<pid_t>(std::stoi(line->substr(6)));
}

struct StartFailure {
  const char* name;
  std::vector<std::string> arguments;
  bool lifeline;
};

void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.name; }

class GuardianStartFailure : public testing::TestWithParam<StartFailure> {};

TEST_P(GuardianStartFailure, ExitsWithStartFailureAndRunsNothing) {
  const auto& failure = GetParam();
  GuardianRun run(failure.arguments, {.lifeline = failure.lifeline});
  EXPECT_EQ(run.waitForExit(), kStartFailed);
  // Nothing was started, so nobody ever wrote to the helper's output.
  EXPECT_EQ(kwtest::readLine(run.output(), 100), std::nullopt);
}

std::vector<StartFailure> startFailures() {
  const std::string folder = tempFolder();
  return {
      {"NoArguments", {}, true},
      {"OnlyAWorkingFolder", {folder}, true},
      {"MissingWorkingFolder", {folder + "/kw-no-such-folder", probePath(), "exit", "0"}, true},
      {"NoLifelineDescriptor", {folder, probePath(), "exit", "0"}, false},
      {"MissingProgram", {folder, folder + "/kw-no-such-program"}, true},
      {"ProgramNotExecutable", {folder, "/etc/hostname"}, true},
      {"ProgramIsNotSearchedOnPath", {folder, "sh", "-c", "exit 0"}, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardianStartFailure, testing::ValuesIn(startFailures()),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(Guardian, HelperExitCodeBecomesTheGuardiansStatus) {
  GuardianRun run({tempFolder(), probePath(), "exit", "7"});
  EXPECT_EQ(run.waitForExit(), 7);
}

TEST(Guardian, HelperEndedBySignalGivesSignalPlus128) {
  GuardianRun run({tempFolder(), probePath(), "raise", std::to_string(SIGUSR1)});
  EXPECT_EQ(run.waitForExit(), 128 + SIGUSR1);
}

TEST(Guardian, RunsTheHelperInTheWorkingFolder) {
  GuardianRun run({"/", probePath(), "cwd"});
  EXPECT_EQ(kwtest::readLine(run.output()), "/");
  EXPECT_EQ(run.waitForExit(), 0);
}

TEST(Guardian, ClosingTheLifelineEndsTheWholeGroup) {
  GuardianRun run({tempFolder(), probePath(), "group"});
  const pid_t grandchild = readReadyChild(run);
  ASSERT_GT(grandchild, 0);
  run.closeLifeline();
  EXPECT_EQ(run.waitForExit(), 128 + SIGTERM);
  EXPECT_TRUE(kwtest::processGone(grandchild));
}

TEST(Guardian, ChildLeftInTheGroupIsStoppedAfterTheHelperExits) {
  GuardianRun run({tempFolder(), probePath(), "orphan", "4"});
  const pid_t orphan = readReadyChild(run);
  ASSERT_GT(orphan, 0);
  EXPECT_EQ(run.waitForExit(), 4);
  EXPECT_TRUE(kwtest::processGone(orphan));
}

TEST(Guardian, HelperIgnoringTerminationIsKilledAfterTheGracePeriod) {
  GuardianRun run({tempFolder(), probePath(), "ignore-term"});
  ASSERT_EQ(kwtest::readLine(run.output()), "ready");
  const auto closed = std::chrono::steady_clock::now();
  run.closeLifeline();
  EXPECT_EQ(run.waitForExit(6000), 128 + SIGKILL);
  // Two seconds between SIGTERM and SIGKILL, less a margin for the pass
  // that notices the closed lifeline.
  EXPECT_GE(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(1800));
}

TEST(Guardian, HelperFinishingWithinTheGracePeriodKeepsItsOwnStatus) {
  GuardianRun run({tempFolder(), probePath(), "term-exit", "1000"});
  ASSERT_EQ(kwtest::readLine(run.output()), "ready");
  run.closeLifeline();
  EXPECT_EQ(run.waitForExit(6000), 0);
}

// Started with its standard streams closed, the guardian gives the helper
// /dev/null there, never one of its own descriptors or nothing at all.
TEST(Guardian, ClosedStandardStreamsReachTheHelperAsDevNull) {
  const std::string report = tempFolder() + "/kw-streams-" + std::to_string(getpid());
  GuardianRun run({tempFolder(), probePath(), "streams", report}, {.standardStreams = false});
  EXPECT_EQ(run.waitForExit(), 0);
  std::string streams;
  std::getline(std::ifstream(report), streams);
  unlink(report.c_str());
  EXPECT_EQ(streams, "/dev/null /dev/null /dev/null");
}

TEST(Guardian, BytesOnTheLifelineDoNotStopTheHelper) {
  GuardianRun run({tempFolder(), probePath(), "serve"});
  ASSERT_EQ(kwtest::readLine(run.output()), "ready");
  ASSERT_EQ(write(run.lifeline(), "abc", 3), 3);
  // Wait until the guardian has consumed every byte, then check that the
  // helper still answers.
  int pending = 3;
  for (int i = 0; i < 1000 && pending > 0; ++i) {
    ASSERT_EQ(ioctl(run.lifeline(), FIONREAD, &pending), 0);
    if (pending > 0) usleep(2000);
  }
  ASSERT_EQ(pending, 0);
  ASSERT_EQ(write(run.input(), "ping\n", 5), 5);
  EXPECT_EQ(kwtest::readLine(run.output()), "pong");
  EXPECT_EQ(kwtest::waitForExit(run.pid(), 0), std::nullopt);
  run.closeLifeline();
  EXPECT_EQ(run.waitForExit(), 128 + SIGTERM);
}

class GuardianStopSignal : public testing::TestWithParam<int> {};

TEST_P(GuardianStopSignal, StopsTheHelpersGroup) {
  GuardianRun run({tempFolder(), probePath(), "group"});
  const pid_t grandchild = readReadyChild(run);
  ASSERT_GT(grandchild, 0);
  ASSERT_EQ(kill(run.pid(), GetParam()), 0);
  EXPECT_EQ(run.waitForExit(), 128 + SIGTERM);
  EXPECT_TRUE(kwtest::processGone(grandchild));
}

INSTANTIATE_TEST_SUITE_P(Signals, GuardianStopSignal, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const auto& instance) { return std::string(sigabbrev_np(instance.param)); });

TEST(Guardian, HelperGetsNoLifelineAndTerminationUnblocked) {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGUSR1);
  GuardianRun run({tempFolder(), probePath(), "inspect"}, {.signalMask = &mask});
  EXPECT_EQ(kwtest::readLine(run.output()), "fd3=0 term=0 usr1=1 pipe=0");
  EXPECT_EQ(run.waitForExit(), 0);
}

TEST(Guardian, HelperDiesWithAKilledGuardian) {
  // Become the subreaper so that the orphaned helper is handed to this test,
  // which reaps it (the system's first process may never do so).
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  GuardianRun run({tempFolder(), probePath(), "ignore-term"});
  ASSERT_EQ(kwtest::readLine(run.output()), "ready");
  // The helper is the guardian's only child.
  pid_t helper = -1;
  {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/children", run.pid(), run.pid());
    FILE* file = fopen(path, "r");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fscanf(file, "%d", &helper), 1);
    fclose(file);
  }
  ASSERT_EQ(kill(run.pid(), SIGKILL), 0);
  EXPECT_EQ(run.waitForExit(), 128 + SIGKILL);
  EXPECT_EQ(kwtest::waitForExit(helper, 5000), 128 + SIGKILL);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
