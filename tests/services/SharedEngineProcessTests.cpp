#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "services/PosixError.h"
#include "services/ProcessExit.h"
#include "services/ProcessMetrics.h"
#include "services/SharedEngineProcess.h"
#include "support/async/BlockOn.h"
#include "support/async/ManualExecutor.h"
#include "support/base/ProcessEntry.h"
#include "support/files/CheckedFile.h"
#include "support/files/UniqueFd.h"
#include "tests/guardian/ChildProcess.h"

namespace {

using kw::SharedEngineProcess;
using Purpose = SharedEngineProcess::Purpose;

std::shared_ptr<SharedEngineProcess> startProbe(std::vector<std::string> arguments,
                                                std::map<std::string, std::string> environment = {}) {
  arguments.insert(arguments.begin(), kwtest::probePath());
  return SharedEngineProcess::start(kwtest::guardianPath(), "/", arguments, environment, Purpose::ocr);
}

std::optional<std::string> readLine(SharedEngineProcess& process) { return kwtest::readLine(process.output().get()); }

// Waits (at most `timeoutMs`) for the guardian to exit on its own, without
// closing its lease, then reaps it with the reap test.
bool waitUntilReaped(SharedEngineProcess& process, int timeoutMs = 5000) {
  const kw::UniqueFd exited(kw::openProcessExit(process.processIdentifier()));
  pollfd item{exited.get(), POLLIN, 0};
  if (!exited || poll(&item, 1, timeoutMs) != 1) return false;
  return !process.isRunning();
}

bool stopAll(const std::vector<std::shared_ptr<SharedEngineProcess>>& owners, double timeout) {
  return kw::blockOn(SharedEngineProcess::stopAllAndWait(owners, timeout));
}

std::set<std::string> openDescriptors() {
  std::set<std::string> names;
  DIR* folder = opendir("/proc/self/fd");
  while (dirent* item = readdir(folder)) names.insert(item->d_name);
  closedir(folder);
  return names;
}

TEST(SharedEngineProcess, MissingGuardianThrowsAndLeaksNothing) {
  const auto before = openDescriptors();
  const auto ownersBefore = SharedEngineProcess::liveOwners().size();
  try {
    SharedEngineProcess::start("/nonexistent/kw-guardian", "/", {kwtest::probePath()}, {}, Purpose::ocr);
    FAIL() << "started a missing guardian";
  } catch (const kw::PosixError& error) {
    EXPECT_EQ(error.code(), ENOENT);
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(SharedEngineProcess::liveOwners().size(), ownersBefore);
}

struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;  // after the helper path; empty: the helper path is missing
  int status;
};

void PrintTo(const StatusCase& item, std::ostream* out) { *out << item.name; }

class SharedEngineProcessStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(SharedEngineProcessStatus, ReapTestRecordsTheGuardiansStatus) {
  const auto& item = GetParam();
  auto process = item.arguments.empty()
                     ? SharedEngineProcess::start(kwtest::guardianPath(), "/", {"/nonexistent/kw-helper"}, {},
                                                  Purpose::transcription)
                     : startProbe(item.arguments);
  EXPECT_EQ(process->terminationStatus(), -1);
  ASSERT_TRUE(waitUntilReaped(*process));
  EXPECT_FALSE(process->isRunning());
  EXPECT_EQ(process->terminationStatus(), item.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedEngineProcessStatus,
                         testing::Values(StatusCase{"ExitCode", {"exit", "3"}, 3},
                                         StatusCase{"Signal", {"raise", std::to_string(SIGUSR2)}, 128 + SIGUSR2},
                                         StatusCase{"UnstartableHelper", {}, 125}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(SharedEngineProcess, KilledGuardianGives137) {
  auto process = startProbe({"serve"});
  ASSERT_EQ(readLine(*process), "ready");
  ASSERT_EQ(kill(process->processIdentifier(), SIGKILL), 0);
  ASSERT_TRUE(waitUntilReaped(*process));
  EXPECT_EQ(process->terminationStatus(), 137);
}

TEST(SharedEngineProcess, TerminateTwiceStopsTheHelperOnce) {
  auto process = startProbe({"serve"});
  ASSERT_EQ(readLine(*process), "ready");
  process->terminate();
  process->terminate();
  ASSERT_TRUE(waitUntilReaped(*process));
  EXPECT_EQ(process->terminationStatus(), 128 + SIGTERM);
}

TEST(SharedEngineProcess, HelperSeesCleanDescriptorsSignalsAndEnvironment) {
  kw::ignoreBrokenPipeSignal();  // as the program's entry does
  auto inspect = startProbe({"inspect"});
  // Descriptor 3 is not passed on, SIGTERM is unblocked and SIGPIPE has its
  // default action even though this program ignores it.
  EXPECT_EQ(readLine(*inspect), "fd3=0 term=0 usr1=0 pipe=0");

  auto env = startProbe({"env"}, {{"KW_ONLY", "one value"}});
  EXPECT_EQ(readLine(*env), "KW_ONLY=one value");
  EXPECT_EQ(readLine(*env), std::nullopt);  // and nothing else
}

TEST(SharedEngineProcess, WritingToAGoneHelperFailsWithBrokenPipe) {
  kw::ignoreBrokenPipeSignal();  // as the program's entry does
  auto process = startProbe({"exit", "0"});
  ASSERT_TRUE(waitUntilReaped(*process));
  // Were SIGPIPE not ignored, this write would end the test program.
  EXPECT_EQ(kw::writeAll(process->input().get(), "hello\n"), EPIPE);
}

// Signal dispositions are set once, by the program's entry: starting a
// helper changes none of this process's.
TEST(SharedEngineProcess, StartingAHelperChangesNoSignalDisposition) {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGPIPE, &defaults, &previous), 0);
  auto process = startProbe({"exit", "0"});
  struct sigaction after {};
  sigaction(SIGPIPE, &previous, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
  EXPECT_TRUE(waitUntilReaped(*process));
}

TEST(SharedEngineProcess, LiveOwnersDropReleasedHandlesAndKeepOrder) {
  auto first = startProbe({"serve"});
  auto second = startProbe({"serve"});
  auto third = startProbe({"serve"});
  const pid_t releasedGuardian = second->processIdentifier();
  second.reset();

  std::vector<pid_t> live;
  for (const auto& owner : SharedEngineProcess::liveOwners()) live.push_back(owner->processIdentifier());
  EXPECT_EQ(live, (std::vector<pid_t>{first->processIdentifier(), third->processIdentifier()}));

  // The released handle's guardian stops its helper and is reaped in the
  // background rather than left a zombie.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const std::string entry = "/proc/" + std::to_string(releasedGuardian);
  struct stat info;
  while (stat(entry.c_str(), &info) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(stat(entry.c_str(), &info), 0) << "guardian left unreaped";
  EXPECT_TRUE(stopAll({first, third}, 5.0));
}

TEST(SharedEngineProcess, StopAllAndWaitHonoursItsTimeout) {
  EXPECT_TRUE(stopAll({}, 0.0));

  auto quick = startProbe({"serve"});
  auto stubborn = startProbe({"ignore-term"});
  ASSERT_EQ(readLine(*quick), "ready");
  ASSERT_EQ(readLine(*stubborn), "ready");
  // The stubborn helper outlives SIGTERM; its guardian kills it two seconds
  // later, so a one-second wait gives up and a five-second wait sees it end.
  // The timeouts run in virtual time; the guardians' exits wake the waits.
  kw::ManualExecutor executor;
  auto shortWait = kw::spawn(executor, SharedEngineProcess::stopAllAndWait({quick, stubborn}, 1.0));
  executor.runUntilIdle();
  executor.advance(std::chrono::seconds(1));
  ASSERT_TRUE(executor.runUntil([&] { return shortWait.isDone(); }));
  EXPECT_FALSE(shortWait.get());

  // Cancelling the waiting task does not end the wait.
  auto longWait = kw::spawn(executor, SharedEngineProcess::stopAllAndWait({quick, stubborn}, 5.0));
  executor.runUntilIdle();
  longWait.cancel();
  ASSERT_TRUE(executor.runUntil([&] { return longWait.isDone(); }));
  EXPECT_TRUE(longWait.get());
  EXPECT_EQ(quick->terminationStatus(), 128 + SIGTERM);
  EXPECT_EQ(stubborn->terminationStatus(), 128 + SIGKILL);
  // Nothing is left armed on the executor.
  EXPECT_EQ(executor.pendingTimers(), 0u);
}

TEST(SharedEngineProcess, StopAllAndWaitWithNoTimeLeftTellsWhetherAllHadEnded) {
  auto ended = startProbe({"exit", "0"});
  ASSERT_TRUE(waitUntilReaped(*ended));
  EXPECT_TRUE(stopAll({ended}, 0.0));
  auto running = startProbe({"ignore-term"});
  ASSERT_EQ(readLine(*running), "ready");
  EXPECT_FALSE(stopAll({ended, running}, 0.0));
  EXPECT_TRUE(stopAll({running}, 5.0));
}

TEST(OwnedProcessIDs, ListsThisProcessGuardiansAndHelperGroups) {
  std::int32_t ids[16];
  int count = -1;
  ASSERT_EQ(KWOwnedProcessIDs(nullptr, 0, ids, 16, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], getpid());

  auto process = startProbe({"group"});
  const auto ready = readLine(*process);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);
  const pid_t grandchild = std::stoi(ready->substr(6));
  const std::int32_t guardian = process->processIdentifier();
  ASSERT_EQ(KWOwnedProcessIDs(&guardian, 1, ids, 16, &count), 0);
  ASSERT_EQ(count, 4);  // this process, the guardian, the helper, its child
  EXPECT_EQ(ids[0], getpid());
  EXPECT_EQ(ids[1], guardian);
  EXPECT_EQ(std::set<std::int32_t>(ids + 2, ids + 4).count(grandchild), 1u);

  EXPECT_EQ(KWOwnedProcessIDs(&guardian, 1, ids, 1, &count), EOVERFLOW);
  const std::int32_t notOurs = 1;
  EXPECT_EQ(KWOwnedProcessIDs(&notOurs, 1, ids, 16, &count), EPERM);
  const std::int32_t invalid = 0;
  EXPECT_EQ(KWOwnedProcessIDs(&invalid, 1, ids, 16, &count), EINVAL);
  EXPECT_EQ(KWOwnedProcessIDs(nullptr, 0, ids, 0, &count), EINVAL);
}

// The listing walks the helper's tree: a member two levels down, started
// by a thread other than the helper's first, is found.
TEST(OwnedProcessIDs, FindsHelperGroupMembersAtAnyDepthAndFromAnyThread) {
  auto process = startProbe({"deep-group"});
  const auto ready = readLine(*process);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0);
  std::istringstream fields(ready->substr(6));
  pid_t child = 0;
  pid_t grandchild = 0;
  ASSERT_TRUE(fields >> child >> grandchild);
  const std::int32_t guardian = process->processIdentifier();
  std::int32_t ids[16];
  int count = -1;
  ASSERT_EQ(KWOwnedProcessIDs(&guardian, 1, ids, 16, &count), 0);
  ASSERT_EQ(count, 5);  // this process, the guardian, the helper, its child and grandchild
  const std::set<std::int32_t> members(ids + 2, ids + count);
  EXPECT_EQ(members.count(child), 1u);
  EXPECT_EQ(members.count(grandchild), 1u);
  process->terminate();
}

TEST(ReadProcessMetrics, ReadsALiveProcessAndRefusesAnEndedOne) {
  KWProcessMetrics metrics;
  ASSERT_EQ(KWReadProcessMetrics(getpid(), &metrics), 0);
  EXPECT_EQ(metrics.pid, getpid());
  EXPECT_EQ(metrics.parentPid, getppid());
  EXPECT_EQ(metrics.pgid, getpgrp());
  EXPECT_GT(metrics.residentBytes, 0u);
  EXPECT_GE(metrics.lifetimePeakPhysicalFootprintBytes, metrics.residentBytes);
  EXPECT_GT(metrics.nanosecondsPerTickNumerator, 0u);
  EXPECT_EQ(KWReadProcessMetrics(getpid(), nullptr), EINVAL);

  auto process = startProbe({"exit", "0"});
  const pid_t guardian = process->processIdentifier();
  ASSERT_TRUE(waitUntilReaped(*process));
  EXPECT_EQ(KWReadProcessMetrics(guardian, &metrics), ESRCH);
}

}  // namespace
