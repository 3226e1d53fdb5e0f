// The hook script as a coding agent runs it, against the real hook object:
// the object starts its receiver on loopback and installs the script and
// "token.json" in its hook folder; node runs that copy with a recorded
// agent event on standard input; facts and waits go through a real backend
// session to the fake backend. The test's thread serves the receiver while
// node runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/agenthooks/NativeAgentHookService.h"
#include "support/async/ManualExecutor.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/guardian/ChildProcess.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using RealClock = std::chrono::steady_clock;

const std::string kToken(48, 'k');
const std::string kWorkspace = "/home/ada/src/ledger";  // the "cwd" of the Codex fixtures
const std::string kCodexSession = "019a6c1e-54f2-7c30-8e8d-2b7f0c4d9a11";

std::string fixture(const std::string& name) { return readFile(fs::path(KW_AGENT_HOOK_FIXTURES) / name); }

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

struct HookRun {
  std::optional<int> status;
  std::string output;
  RealClock::duration elapsed{};
};

class AgentHookScriptEndToEnd : public ::testing::Test {
 protected:
  AgentHookScriptEndToEnd()
      // Wall time starts at the machine's: the script stamps its events with
      // the real time, and a wait is only made for an event of the last ten
      // minutes.
      : clock(Clock::TimePoint(std::chrono::seconds(1000)),
              std::chrono::time_point_cast<Clock::Duration>(std::chrono::system_clock::now())),
        executor(clock) {
    const BackendBinding binding =
        BackendBinding::make(backend.endpoint(), "srv_fake", "acct_fake", "dev_fake", "gen_1");
    auto client = BackendClient::make(binding, "tok_fake_1", nullptr, {}, "en-US", nullptr);
    session = std::make_shared<NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);

    NativeAgentHooks::Operations operations;
    operations.authorizeWorkspace = [](std::string rootPath, std::string) -> Task<std::optional<std::string>> {
      co_return rootPath;
    };
    operations.submit = [this](NativeExternalAgentFact fact) -> Task<void> {
      co_await session->submitExternalAgentFact(std::move(fact));
    };
    operations.submitWait = [this](JSONValue entry) -> Task<void> {
      co_await session->submitAgentWait(std::move(entry));
    };
    hooks = std::make_unique<NativeAgentHookService>(executor, executor.clock(), hookFolder(), kToken,
                                                     std::move(operations), KW_AGENT_HOOK_RESOURCES);
  }

  template <class T>
  T run(Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    if (!executor.runUntil([&] { return handle.isDone(); })) throw std::runtime_error("the task did not finish");
    return handle.get();
  }

  fs::path hookFolder() const { return folder.path() / "agent-hooks"; }
  fs::path script() const { return hookFolder() / "pet-brannock-agent-hook.js"; }

  // Runs the installed script as Codex does: "--source codex", the event on
  // standard input, started in a folder of its own so that it must find
  // "token.json" beside itself. The test's thread runs the main executor
  // meanwhile, which serves the receiver.
  HookRun runHook(const std::string& input, const std::vector<std::string>& environment = {}) {
    TemporaryFolder io;
    writeFile(io / "in", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, io.path().c_str());
    std::vector<std::string> args{"node", script().string(), "--source", "codex"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + io.path().string()};
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    HookRun result;
    const auto start = RealClock::now();
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      ADD_FAILURE() << "node did not start";
      return result;
    }
    // The exit reaches the executor as work of its own, which ends the run.
    auto exited = std::make_shared<bool>(false);
    std::optional<int> status;
    std::thread waiter([&, exited] {
      status = kwtest::waitForExit(pid, 20000);
      executor.post([exited] { *exited = true; });
    });
    executor.runUntil([&] { return *exited; });
    waiter.join();
    result.status = status;
    result.elapsed = RealClock::now() - start;
    result.output = readFile(io / "out");
    return result;
  }

  // The bodies the backend received on `route`, in order.
  std::vector<JSONValue> posts(const std::string& route) const {
    std::vector<JSONValue> bodies;
    for (const fake::FakeRequest& request : backend.requests()) {
      if (request.method == "POST" && request.route == route) bodies.push_back(parseJSON(request.body));
    }
    return bodies;
  }

  JSONValue workspace() const {
    const JSONValue state = parseJSON(readFile(hookFolder() / "state.json"));
    const auto& workspaces = state.list("workspaces");
    return workspaces.size() == 1 ? workspaces.front() : JSONValue();
  }

  std::optional<double> receivedCount() const {
    const JSONValue entry = workspace();
    const JSONValue* count = entry.find("receivedCount");
    return count ? count->number() : std::nullopt;
  }

  fake::FakeBackend backend;
  TemporaryFolder folder;
  VirtualClock clock;
  ManualExecutor executor;
  std::shared_ptr<NativeBackendSession> session;
  std::unique_ptr<NativeAgentHookService> hooks;
};

TEST_F(AgentHookScriptEndToEnd, InstallsItsFilesPrivatelyAndTheScriptAsShipped) {
  run(hooks->start());
  ASSERT_TRUE(hooks->receiverURL());

  EXPECT_EQ(modeOf(hookFolder()), 0700u);
  EXPECT_EQ(modeOf(hookFolder() / "token.json"), 0600u);
  EXPECT_EQ(modeOf(script()), 0600u);
  EXPECT_EQ(readFile(script()), readFile(fs::path(KW_AGENT_HOOK_RESOURCES) / "agent-hooks" / "pet-brannock-agent-hook.js"));
  EXPECT_EQ(parseJSON(readFile(hookFolder() / "token.json")),
            JSONValue::object({{"url", *hooks->receiverURL()}, {"token", kToken}}));
}

// One workspace's way through intake: unknown, then allowed, then the
// receiver gone.
TEST_F(AgentHookScriptEndToEnd, AnAgentsEventsReachTheBackendOnceItsWorkspaceIsAllowed) {
  run(hooks->start());
  hooks->setEnabled(true);

  // A folder nobody allowed yet: intake answers "pending", registers it and
  // sends nothing.
  HookRun hook = runHook(fixture("codex-stop.json"));
  EXPECT_EQ(hook.status, 0);
  EXPECT_EQ(hook.output, "");
  const JSONValue registered = workspace();
  EXPECT_EQ(registered.text("rootPath", ""), kWorkspace);
  EXPECT_EQ(registered.text("status", ""), "pending");
  EXPECT_EQ(registered.text("source", ""), "codex");
  EXPECT_TRUE(posts("v1/activity/batches").empty());

  // Allowed: the end of a turn becomes one fact at the backend, and the
  // buffer is empty again.
  run(hooks->setWorkspace(kWorkspace, "allowed"));
  hook = runHook(fixture("codex-stop.json"));
  EXPECT_EQ(hook.status, 0);
  ASSERT_TRUE(executor.runUntil([&] { return posts("v1/activity/batches").size() == 1 && hooks->pending().empty(); }));
  const JSONValue batch = posts("v1/activity/batches").front();
  ASSERT_EQ(batch.list("facts").size(), 1u);
  const JSONValue* payload = batch.list("facts").front().find("payload");
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->text("source", ""), "codex");
  EXPECT_EQ(payload->text("eventType", ""), "stop");
  EXPECT_EQ(payload->text("summaryText", ""), "The importer now skips blank rows; all 48 tests pass.");
  EXPECT_EQ(payload->text("workspaceLabel", ""), "ledger");
  EXPECT_EQ(payload->text("workspaceId", ""), NativeAgentHookService::hash(kWorkspace));
  EXPECT_EQ(payload->text("sessionId", ""), NativeAgentHookService::hash(kCodexSession));
  EXPECT_EQ(receivedCount(), 1);

  // A permission request of the same session, in VS Code's terminal: a
  // wait at the agent-waits route, recorded with the editor's desktop id.
  hook = runHook(fixture("codex-permission-request.json"), {"TERM_PROGRAM=vscode"});
  EXPECT_EQ(hook.status, 0);
  EXPECT_EQ(hook.output, "");
  ASSERT_TRUE(executor.runUntil([&] { return posts("v1/agent-waits").size() == 1; }));
  const JSONValue wait = posts("v1/agent-waits").front();
  EXPECT_EQ(wait.text("action", ""), "waiting");
  EXPECT_EQ(wait.text("kind", ""), "permission");
  EXPECT_EQ(wait.text("actor", ""), "Codex");
  EXPECT_EQ(wait.text("workspaceLabel", ""), "ledger");
  EXPECT_EQ(wait.text("actionSummary", ""), "shell: bash -lc cargo test --workspace");
  const JSONValue state = parseJSON(readFile(hookFolder() / "state.json"));
  ASSERT_EQ(state.list("waitingRequests").size(), 1u);
  EXPECT_EQ(state.list("waitingRequests").front().text("hostApp", ""), "code.desktop");
  EXPECT_TRUE(state.list("waitOutbox").empty());
  EXPECT_EQ(posts("v1/activity/batches").size(), 1u) << "a wait adds no fact";

  // The receiver stopped: the agent still goes on at once, and nothing
  // arrives anywhere.
  hooks->stop();
  const std::size_t before = backend.requests().size();
  hook = runHook(fixture("codex-stop.json"));
  EXPECT_EQ(hook.status, 0);
  EXPECT_EQ(hook.output, "");
  EXPECT_LT(hook.elapsed, std::chrono::seconds(5));
  executor.runUntilIdle();
  EXPECT_EQ(backend.requests().size(), before);
  EXPECT_EQ(receivedCount(), 1);
}

}  // namespace
}  // namespace kw::testing
