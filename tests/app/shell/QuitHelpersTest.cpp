// The quit sequence with real helper processes under the real guardian; the
// deadline runs in virtual time, the processes in real time.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/NativeQuitController.h"
#include "services/SharedEngineProcess.h"
#include "support/async/ManualExecutor.h"
#include "tests/guardian/ChildProcess.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<SharedEngineProcess> startShell(const std::string& script) {
  return SharedEngineProcess::start(kwtest::guardianPath(), "/", {"/bin/sh", "-c", script}, {{"PATH", "/usr/bin:/bin"}},
                                    SharedEngineProcess::Purpose::ocr);
}

// Waits for the guardian to exit, leaving it for the sequence to reap; false
// when it still runs after 10 s, so that a helper nobody stops fails the
// test instead of hanging it.
bool awaitExitUnreaped(const SharedEngineProcess& helper) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(helper.processIdentifier()), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
      return false;
    }
    if (info.si_pid != 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

class QuitWithHelpers : public ::testing::Test {
 protected:
  std::unique_ptr<NativeQuitController> make(std::vector<std::shared_ptr<SharedEngineProcess>> helpers) {
    NativeQuitController::Hooks hooks;
    hooks.reply = [this](bool answer) {
      replies.push_back(std::string(answer ? "true" : "false") + "@" + std::to_string((executor.now() - start) / 1ms));
    };
    hooks.diagnostic = [this](std::string_view line) { lines.emplace_back(line); };
    hooks.phase = [this](std::string_view phase) { phases.emplace_back(phase); };
    hooks.liveOwners = [helpers] { return helpers; };
    start = executor.now();
    return std::make_unique<NativeQuitController>(executor, std::move(hooks));
  }

  ManualExecutor executor;
  Clock::TimePoint start;
  std::vector<std::string> replies;
  std::vector<std::string> lines;
  std::vector<std::string> phases;
};

TEST_F(QuitWithHelpers, ExitedHelpersAreReapedWithTheirStatusAndEveryRequestAnswered) {
  auto killed = startShell("kill -9 $$");
  auto finished = startShell("exit 3");
  ASSERT_TRUE(awaitExitUnreaped(*killed));
  ASSERT_TRUE(awaitExitUnreaped(*finished));
  auto quit = make({killed, finished});
  quit->request();
  quit->request();
  executor.advance(1s);
  EXPECT_EQ(killed->terminationStatus(), 137);
  EXPECT_EQ(finished->terminationStatus(), 3);
  EXPECT_EQ(phases.back(), "shutdown-drained");
  EXPECT_EQ(replies, (std::vector<std::string>{"true@0", "true@50"}));
  EXPECT_EQ(lines, (std::vector<std::string>{"quit-request pending=1 stopping=false",
                                             "quit-request pending=2 stopping=true", "quit-cleanup drained=true",
                                             "quit-reply true remaining=1", "quit-reply true remaining=0"}));
}

TEST_F(QuitWithHelpers, AHelperAliveAtTheDeadlineLosesItsLifeline) {
  auto stubborn = startShell("exec sleep 600");
  auto quit = make({stubborn});
  quit->request();
  executor.advance(4900ms);
  EXPECT_TRUE(stubborn->isRunning());
  EXPECT_TRUE(replies.empty());
  executor.advance(200ms);
  EXPECT_EQ(lines.at(1), "engine-owned-shutdown-timeout");
  EXPECT_EQ(lines.at(2), "quit-cleanup drained=false");
  EXPECT_EQ(phases.back(), "shutdown-timeout");
  EXPECT_EQ(replies, (std::vector<std::string>{"true@5000"}));
  // Its lifeline closed, the guardian ends the helper's group and exits.
  ASSERT_TRUE(awaitExitUnreaped(*stubborn));
  EXPECT_FALSE(stubborn->isRunning());
  EXPECT_GT(stubborn->terminationStatus(), 128) << "ended by a signal";
}

TEST_F(QuitWithHelpers, AHelperThatIsNoLongerAChildCountsAsGone) {
  auto helper = startShell("exit 0");
  ASSERT_TRUE(awaitExitUnreaped(*helper));
  int status = 0;
  ASSERT_EQ(::waitpid(helper->processIdentifier(), &status, 0), helper->processIdentifier());
  auto quit = make({helper});
  quit->request();
  executor.advance(100ms);
  EXPECT_EQ(phases.back(), "shutdown-drained");
  EXPECT_EQ(helper->terminationStatus(), -1);
}

}  // namespace
}  // namespace kw
