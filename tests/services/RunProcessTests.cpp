// Helper programs run to their end under the real guardian: shell scripts
// that exit, die, overrun, flood their pipes or get cancelled.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "services/RunProcess.h"
#include "support/async/BlockOn.h"
#include "support/async/CancellationError.h"
#include "support/async/RunLoopExecutor.h"
#include "support/async/Sleep.h"
#include "support/async/Spawn.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

class RunProcess : public ::testing::Test {
 protected:
  RunProcess() { NativeLocalization::setLanguage("en-US"); }
  ~RunProcess() override { NativeLocalization::setLanguage("zh-CN"); }

  std::string helper(const std::string& name, const std::string& body) {
    const auto path = folder / name;
    kw::testing::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0700);
    return path.string();
  }

  // The error's message, "(cancelled)", or "(none)".
  std::string run(const std::string& executable, double timeout, std::vector<std::string> arguments = {}) {
    try {
      blockOn(runProcess(executable, std::move(arguments), timeout, kwtest::guardianPath(), environment));
    } catch (const NativeError& error) {
      return error.message();
    } catch (const CancellationError&) {
      return "(cancelled)";
    }
    return "(none)";
  }

  std::optional<int> readPid(const std::string& name) {
    std::ifstream in(folder / name);
    int pid = 0;
    if (in >> pid) return pid;
    return std::nullopt;
  }

  kw::testing::TemporaryFolder folder;
  std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"}};
};

TEST_F(RunProcess, ExitStatusesAndOverrunsBecomeMessagesNamingTheHelper) {
  const struct {
    std::string executable;
    double timeout;
    std::string message;
  } cases[] = {
      {helper("ok.sh", "exit 0"), 10, "(none)"},
      {helper("three.sh", "exit 3"), 10, "three.sh failed (3)."},
      {helper("killed.sh", "kill -KILL $$"), 10, "killed.sh failed (137)."},
      // The guardian could not start it.
      {(folder / "missing-helper").string(), 10, "missing-helper failed (125)."},
      // A time limit of 0 counts as a millisecond: the helper is still
      // running at the first look.
      {helper("slow.sh", "exec sleep 30"), 0, "slow.sh timed out."},
      {helper("slower.sh", "exec sleep 30"), -5, "slower.sh timed out."},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.executable, c.timeout), c.message) << c.executable;
}

TEST_F(RunProcess, TheHelperGetsItsArgumentsEnvironmentAndFolderAndNoInput) {
  const std::string seen = (folder / "seen").string();
  const std::string script = helper("args.sh", "printf '%s|' \"$@\" \"$KW_ONLY\" \"$HOME\" \"$(pwd)\" > '" + seen +
                                                   "'; read line && exit 9; exit 0");
  environment["KW_ONLY"] = "yes";
  ASSERT_EQ(run(script, 10, {"a b", "$(id)"}), "(none)");
  std::error_code ignored;
  EXPECT_EQ(kw::testing::readFile(seen), "a b|$(id)|yes||" + std::filesystem::current_path(ignored).string() + "|");
}

// Far more than a pipe holds, on both streams: the helper never blocks.
TEST_F(RunProcess, MegabytesOfOutputNeverStallTheHelper) {
  const std::string script = helper("loud.sh", "head -c 6000000 /dev/zero; head -c 6000000 /dev/zero >&2; exit 0");
  EXPECT_EQ(run(script, 60), "(none)");
}

// The cancellation comes only after the helper's whole process group,
// a background child included, has gone.
TEST_F(RunProcess, ACancelThrowsOnlyOnceTheProcessGroupIsGone) {
  const std::string script = helper("group.sh", "sleep 60 & echo $! > '" + (folder / "child.pid").string() +
                                                    "'; echo $$ > '" + (folder / "helper.pid").string() + "'; wait");
  RunLoopExecutor loop;
  std::optional<int> helperPid;
  std::optional<int> childPid;
  bool goneWhenThrown = false;
  std::string outcome;
  auto watcher = [&]() -> Task<void> {
    auto running = spawn(loop, runProcess(script, {}, 60, kwtest::guardianPath(), environment));
    while (!(helperPid = readPid("helper.pid")) || !(childPid = readPid("child.pid"))) {
      auto pause = sleep(10ms);
      co_await pause;
    }
    running.cancel();
    try {
      auto joining = running.join();
      co_await joining;
      outcome = "(none)";
    } catch (const CancellationError&) {
      outcome = "(cancelled)";
      goneWhenThrown = kwtest::processGone(*helperPid) && kwtest::processGone(*childPid);
    }
    loop.stop();
  };
  auto task = spawn(loop, watcher());
  loop.run();
  EXPECT_EQ(outcome, "(cancelled)");
  EXPECT_TRUE(goneWhenThrown);
}

}  // namespace
}  // namespace kw
